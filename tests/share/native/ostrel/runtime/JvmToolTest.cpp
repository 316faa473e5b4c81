/*
 * Runs env through jvmTool under a caller's environment set by ScopedEnv, then searches the
 * printed lines for the variables that must be gone and for one that must stay. The last shows
 * that jvmTool drops chosen names and does not start the tool with an empty environment.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "runtime/JvmTool.h"

namespace {

using testing_support::ScopedEnv;

// env stands in for the JDK's tool: it prints the environment that the tool would start with.
TEST(JvmTool, TheCallersJvmOptionsAndClassPathDoNotReachTheTool) {
    const char* const dropped[] = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS",
                                   "CLASSPATH"};
    const ScopedEnv toolOptions("JAVA_TOOL_OPTIONS", "-Dfrom=caller");
    const ScopedEnv options("_JAVA_OPTIONS", "-Dfrom=caller");
    const ScopedEnv jdkOptions("JDK_JAVA_OPTIONS", "-Dfrom=caller");
    const ScopedEnv classPath("CLASSPATH", "/nowhere");
    const ScopedEnv kept("OSTREL_JVMTOOL_TEST", "kept");

    const tool::ProcessResult result = tool::jvmTool("env", "env").run();
    ASSERT_TRUE(result.succeeded()) << result.status();
    const auto environment = testing_support::lines(result.out);
    EXPECT_NE(std::find(environment.begin(), environment.end(), "OSTREL_JVMTOOL_TEST=kept"),
              environment.end());
    for (const std::string& line : environment) {
        // rfind from position 0 matches only at the line's start, and the = makes the whole name
        // count.
        for (const char* name : dropped) {
            EXPECT_NE(0u, line.rfind(std::string(name) + "=", 0)) << line;
        }
    }
}

} // namespace
