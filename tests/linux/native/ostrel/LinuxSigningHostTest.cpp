// Off macOS there is no codesign: --sign is refused before anything is written.

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tool.h"

using testing_support::TempDir;

TEST(LinuxSigningHost, RefusesToSign) {
    TempDir tmp;
    std::ostringstream out;
    std::ostringstream err;
    tool::Streams streams{out, err};
    const int status = tool::main({"bundle", "--name", "Hello", "--dest", tmp.path(),
                                   "--main-class", "Hello", "--sign", "Developer ID"},
                                  streams);
    // Status 2 marks a request that is refused up front, where a failure during the work gives 1.
    // The message goes to err alone.
    EXPECT_EQ(2, status);
    EXPECT_EQ("", out.str());
    EXPECT_EQ("ostrel bundle: --sign works on macOS only: sign the bundle there\n", err.str());
    // The directory exists before the run, so even a partly made bundle would show here.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}
