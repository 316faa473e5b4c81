#ifndef OSTREL_JVMTOOL_H
#define OSTREL_JVMTOOL_H

#include <string>

#include "cli/Process.h"

namespace tool {

/// A run of program, a JDK's or a runtime image's tool (bin/java, bin/jlink, bin/jdeps), with
/// argv[0] name and without the variables of the caller's environment that change what a JVM
/// does (JAVA_TOOL_OPTIONS, _JAVA_OPTIONS, JDK_JAVA_OPTIONS, CLASSPATH): what the tool makes and
/// reports depends on its arguments only.
Process jvmTool(const std::string& program, const std::string& name);

} // namespace tool

#endif
