// The launcher's hand-off to the runtime when memory runs out: the allocation of the
// JvmlLauncherData block is made to fail by a limit on the address space, which only Linux
// enforces.

#include "JvmLauncher.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "AddressSpaceLimit.h"
#include "ErrorHandling.h"
#include "ErrorPosition.h"
#include "FakeJliRecord.h"
#include "SpyTable.h"
#include "TestSupport.h"

using testing_support::AddressSpaceLimit;
using testing_support::CaptureStderr;
using testing_support::hideLineNumbers;
using testing_support::sanitizedAllocator;
using testing_support::ScopedEnv;
using testing_support::SpyTable;
using testing_support::TempDir;

// The closing of the handle is the point here: a failed allocation must not leak the launcher
// handle that was passed in along with the API table.
TEST(JvmLauncherOutOfMemory, NoMemoryForTheBlockIsLoggedAndClosesTheHandle) {
    if (sanitizedAllocator) {
        GTEST_SKIP() << "the sanitizer's allocator does not return null";
    }
    const ScopedEnv debug("OSTREL_DEBUG", "true");
    const JvmLauncherApiTable* spy = SpyTable::table();
    // This is 2147483647, just under 2 GiB, against a limit of 64 MiB below, so the block cannot
    // be allocated.
    SpyTable::size = std::numeric_limits<int32_t>::max();
    Jvm jvm;
    jvm.setLibraryPath("/l").appendArgument("x");
    JvmlLauncherHandle handle = jvm.exportLauncher();
    CaptureStderr err;
    // Declared outside the limited scope so that the checks, which allocate strings themselves,
    // run once the limit is gone.
    JvmlLauncherData* block;
    {
        const AddressSpaceLimit limit(64 << 20);
        ASSERT_TRUE(limit.active());
        block = jvmLauncherCreateJvmlLauncherData(spy, handle);
    }
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(std::string(std::strerror(ENOMEM)) + "\n", err.text());
    // Without a block there is nothing to fill, yet the close must still happen exactly once.
    EXPECT_EQ(0, SpyTable::filled);
    EXPECT_EQ(1, SpyTable::closed);
}

TEST(JvmLauncherOutOfMemory, NoBlockNoLaunch) {
    if (sanitizedAllocator) {
        GTEST_SKIP() << "the sanitizer's allocator does not return null";
    }
    const TempDir dir;
    const ScopedEnv record(fakejli::recordVariable, dir / "record");
    const ScopedEnv result(fakejli::resultVariable);
    const ScopedEnv on("OSTREL_DEBUG", "true");
    // The launcher handle's copy of the 32 MiB argument fits; the block of the same size does not.
    Jvm jvm;
    // The string is built before the limit applies. Of the 48 MiB allowed below, the handle's copy
    // takes 32 and leaves 16, too little for a block that has to hold the 32 MiB argument again.
    jvm.setLibraryPath(OSTREL_FAKEJLI).appendArgument(std::string(32 << 20, 'x'));
    // The exception is kept here so that its texts are compared after the limit has ended.
    std::optional<OstrelError<std::runtime_error>> error;
    CaptureStderr err;
    {
        const AddressSpaceLimit limit(48 << 20);
        ASSERT_TRUE(limit.active());
        try {
            jvm.launch();
        } catch (const OstrelError<std::runtime_error>& e) {
            error = e;
        }
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(std::string("Failed to create JvmlLauncherData buffer"), error->rawMessage());
    EXPECT_EQ("JvmLauncher.cpp(#) at launch(): Failed to create JvmlLauncherData buffer",
              hideLineNumbers(error->what()));
    EXPECT_EQ(std::string(std::strerror(ENOMEM)) + "\n", err.text());
    // An empty record means that the fake runtime was never reached.
    EXPECT_EQ("", testing_support::readFile(dir / "record"));
}
