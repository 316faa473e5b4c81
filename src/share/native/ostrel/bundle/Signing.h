#ifndef OSTREL_SIGNING_H
#define OSTREL_SIGNING_H

#include <iosfwd>
#include <string>
#include <vector>

namespace tool {

/// What the JVM needs under the hardened runtime, and nothing else: it compiles code at run
/// time into memory it then executes.
std::string defaultEntitlements();

/// Whether the file starts as a Mach-O file or a universal binary does (a Java class file, of
/// the same first bytes as a universal binary, does not count).
bool isMachO(const std::string& path);

/// The Mach-O files below dir, links not followed, in path order.
std::vector<std::string> machOFiles(const std::string& dir);

/// The codesign argument vectors that sign bundle from the inside out, never with --deep:
/// each of runtimeCode, then Contents/MacOS/NAME, then the bundle, each with --force
/// --timestamp --options runtime, the last two with the entitlements file; then
/// --verify --strict of the bundle.
std::vector<std::vector<std::string>> signingCommands(const std::string& bundle,
                                                      const std::string& name,
                                                      const std::string& identity,
                                                      const std::string& entitlements,
                                                      const std::vector<std::string>& runtimeCode);

/// Signs bundle with codesign from PATH as signingCommands says, the runtime's code being the
/// Mach-O files of its Contents/runtime, then those of its Contents/app. An empty entitlements
/// file means defaultEntitlements(), written into workDir. Throws std::runtime_error at the
/// first command that fails.
void signBundle(const std::string& bundle, const std::string& name, const std::string& identity,
                const std::string& entitlements, const std::string& workDir,
                std::ostream& progress);

} // namespace tool

#endif
