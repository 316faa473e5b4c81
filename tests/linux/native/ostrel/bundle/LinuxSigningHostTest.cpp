// Off macOS there is no codesign: --sign is refused before anything is written.

#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolRun.h"

using testing_support::Outcome;
using testing_support::TempDir;
using testing_support::runTool;

TEST(LinuxSigningHost, RefusesToSign) {
    TempDir tmp;
    const Outcome outcome = runTool({"bundle", "--name", "Hello", "--dest", tmp.path(),
                                     "--main-class", "Hello", "--sign", "Developer ID"});
    EXPECT_EQ(2, outcome.status);
    EXPECT_EQ("", outcome.out);
    EXPECT_EQ("ostrel bundle: --sign works on macOS only: sign the bundle there\n", outcome.err);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}
