/*
 * Checks reading, writing and probing of environment variables through SysInfo, with one variable
 * name shared by the tests. Each test first puts that variable into a known state with a
 * ScopedEnv.
 */
#include "SysInfo.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "ErrorHandling.h"
#include "ErrorPosition.h"
#include "TestSupport.h"

using testing_support::ScopedEnv;

namespace {
const char* const name = "OSTREL_SYSINFO_TEST_VARIABLE";
}

TEST(UnixSysInfoEnv, UnsetVariable) {
    const ScopedEnv unset(name);
    EXPECT_FALSE(SysInfo::isEnvVariableSet(name));
    EXPECT_EQ("fallback", SysInfo::getEnvVariable(std::nothrow, name, "fallback"));
    try {
        SysInfo::getEnvVariable(name);
        FAIL() << "no exception";
    } catch (const OstrelError<std::runtime_error>& e) {
        EXPECT_STREQ("getenv(OSTREL_SYSINFO_TEST_VARIABLE) failed. Variable not set",
                     e.rawMessage());
        // what() puts the source position before the raw message; the line number is masked as #
        // so that edits shifting lines in UnixSysInfo.cpp don't break this.
        EXPECT_EQ("UnixSysInfo.cpp(#) at getEnvVariable(): " + std::string(e.rawMessage()),
                  testing_support::hideLineNumbers(e.what()));
    }
}

TEST(UnixSysInfoEnv, VariableSetToEmptyIsSetAndEmpty) {
    const ScopedEnv empty(name, "");
    EXPECT_TRUE(SysInfo::isEnvVariableSet(name));
    // The fallback stands in for an unset variable, not for an empty value.
    EXPECT_EQ("", SysInfo::getEnvVariable(std::nothrow, name, "fallback"));
    EXPECT_EQ("", SysInfo::getEnvVariable(name));
}

TEST(UnixSysInfoEnv, SetReplacesAndIsReadBackByteForByte) {
    const ScopedEnv old(name, "old");
    // Outer spaces, '=', ':' and a two-byte UTF-8 character would expose trimming, splitting or
    // re-encoding.
    const std::string value = " a=b:\xc3\xa9 ";
    SysInfo::setEnvVariable(name, value);
    EXPECT_EQ(value, SysInfo::getEnvVariable(name));
    EXPECT_EQ(value, SysInfo::getEnvVariable(std::nothrow, name, "fallback"));
    // Reading through the C library proves the value reached the process environment itself.
    EXPECT_STREQ(value.c_str(), std::getenv(name));
}
