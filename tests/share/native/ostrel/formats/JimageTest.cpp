// The reader of a runtime's lib/modules, on the installed JDKs' images and on damaged ones.

#include "formats/Jimage.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Jdk.h"
#include "JimageBytes.h"
#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::readFile;
using testing_support::jimageBytes;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

/// The modules that the MODULES line of a release file names, sorted.
Strings modulesOfRelease(const std::string& release) {
    const std::string::size_type at = release.find("\nMODULES=\"");
    Strings modules;
    if (at == std::string::npos) {
        return modules;
    }
    std::istringstream words(release.substr(at + 10, release.find('"', at + 10) - at - 10));
    for (std::string word; words >> word;) {
        modules.push_back(word);
    }
    std::sort(modules.begin(), modules.end());
    return modules;
}

} // namespace

// What jlink and the JDK's build wrote: the modules of the image are those its release names.
TEST(Jimage, TheModulesOfTheInstalledJdksImages) {
    std::vector<std::string> homes = {testing_support::findJdk(), testing_support::findJdk(25)};
    homes.erase(std::remove(homes.begin(), homes.end(), std::string()), homes.end());
    if (homes.empty()) {
        GTEST_SKIP() << "no JDK found: set JAVA_HOME or put javac on PATH";
    }
    for (const std::string& home : homes) {
        SCOPED_TRACE(home);
        const tool::Jimage image = tool::Jimage::read(home + "/lib/modules");
        EXPECT_EQ("", image.fault);
        ASSERT_TRUE(image.known);
        EXPECT_EQ(modulesOfRelease(readFile(home + "/release")), image.modules);
    }
}

// Whatever the bytes, the reader gives a fault or modules named in the bytes, never a crash nor
// a read past them.
TEST(Jimage, DamagedImagesGiveAFaultOrModulesFromTheirBytes) {
    TempDir tmp;
    const std::string good = jimageBytes({"java.base", "java.sql", "jdk.net"});
    writeFile(tmp / "modules", good);
    const tool::Jimage whole = tool::Jimage::read(tmp / "modules");
    EXPECT_EQ((Strings{"java.base", "java.sql", "jdk.net"}), whole.modules);
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::filesystem::remove(tmp / "modules");
        writeFile(tmp / "modules", good.substr(0, length));
        EXPECT_NE("", tool::Jimage::read(tmp / "modules").fault) << length;
    }
    std::mt19937 random(5);
    for (int round = 0; round != 3000; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = good;
        for (int flips = 1 + static_cast<int>(random() % 4); flips != 0; --flips) {
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        // A new file each time: rewriting one in place makes ext4 flush it to the disk.
        std::filesystem::remove(tmp / "modules");
        writeFile(tmp / "modules", bytes);
        const tool::Jimage image = tool::Jimage::read(tmp / "modules");
        EXPECT_TRUE(image.fault.empty() || !image.known);
        for (const std::string& module : image.modules) {
            EXPECT_NE(std::string::npos, bytes.find(module + '\0')) << module;
        }
    }
    EXPECT_EQ("it cannot be read", tool::Jimage::read(tmp / "none").fault);
}
