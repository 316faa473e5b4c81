/*
 * Prepares a tool's process without starting it; callers such as probe() add arguments and limits,
 * then run it.
 */
#include "runtime/JvmTool.h"

namespace tool {

Process jvmTool(const std::string& program, const std::string& name) {
    Process process(program);
    process.argv0(name);
    for (const char* variable :
         {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "CLASSPATH"}) {
        process.unsetEnv(variable);
    }
    return process;
}

} // namespace tool
