// The Linux stand-in for the macOS executable-path call.

#include "NSGetExecutablePath.h"

#include <stdint.h>
#include <sys/auxv.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// AT_EXECFN is the path given to execve, which may be relative. It is joined as it stands:
// "./tests" started in /w gives "/w/./tests". This holds only while the working directory is still
// the one at the start.
std::string asStarted() {
    const std::string execPath = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (!execPath.empty() && execPath[0] == '/') {
        return execPath;
    }
    return std::filesystem::current_path().string() + "/" + execPath;
}

} // namespace

TEST(NSGetExecutablePath, ReportsTheSizeNeededWhenTheBufferIsTooSmall) {
    const std::string expected = asStarted();
    // The size counts the terminating NUL.
    const uint32_t needed = static_cast<uint32_t>(expected.size() + 1);

    uint32_t size = 0;
    EXPECT_EQ(-1, _NSGetExecutablePath(nullptr, &size));
    EXPECT_EQ(needed, size);

    // One byte short: the path's characters would fit but not their NUL.
    std::vector<char> small(needed - 1, 'x');
    size = needed - 1;
    EXPECT_EQ(-1, _NSGetExecutablePath(small.data(), &size));
    EXPECT_EQ(needed, size);
    EXPECT_EQ(std::vector<char>(needed - 1, 'x'), small) << "a too small buffer is not written";

    // The exact size must be enough, and spare room must not change the result.
    for (const uint32_t capacity : {needed, needed + 10}) {
        SCOPED_TRACE(capacity);
        std::vector<char> buffer(capacity, 'x');
        size = capacity;
        EXPECT_EQ(0, _NSGetExecutablePath(buffer.data(), &size));
        EXPECT_EQ(expected, buffer.data());
    }
}
