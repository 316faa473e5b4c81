// CfgFile::load on a file that opens and then fails to read, which only Linux offers at a known
// path: the kernel refuses to read unmapped memory through /proc/self/mem.

#include "CfgFile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ErrorHandling.h"
#include "ErrorPosition.h"

TEST(CfgFileProc, ReadFailureAfterOpeningIsReported) {
    const auto error = testing_support::errorOf([] { CfgFile::load("/proc/self/mem"); });
    const std::string expected =
        "Failed to read \"/proc/self/mem\" file up to the end: " + std::string(std::strerror(EIO));
    EXPECT_EQ(expected, error.rawMessage());
    EXPECT_EQ("CfgFile.cpp(#) at load(): " + expected,
              testing_support::hideLineNumbers(error.what()));
}
