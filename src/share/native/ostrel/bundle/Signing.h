#ifndef OSTREL_SIGNING_H
#define OSTREL_SIGNING_H

#include <iosfwd>
#include <string>
#include <vector>

namespace tool {

/// What the JVM needs under the hardened runtime, and nothing else: it compiles code at run
/// time into memory it then executes. The launcher's and the bundle's entitlements unless
/// --entitlements names others.
std::string defaultEntitlements();

/// The entitlements of the runtime's own programs (bin/java, bin/keytool, ...), each of which
/// starts a JVM: the JIT's two, and the loading of libraries that another team signed (an
/// application started by such a java loads what it pleases).
std::string jvmEntitlements();

/// Whether the file starts as a Mach-O file or a universal binary does (a Java class file, of
/// the same first bytes as a universal binary, does not count).
bool isMachO(const std::string& path);

/// The Mach-O files below dir, links not followed, in path order.
std::vector<std::string> machOFiles(const std::string& dir);

/// The codesign options that sign code as the bundle's own: --force --timestamp --options
/// runtime --sign identity.
std::vector<std::string> signingArguments(const std::string& identity);

/// Code inside the bundle that is signed before its launcher.
struct NestedCode {
    std::string path;
    bool program = false; ///< a program of the runtime: signed with the JVM's entitlements
};

/// The codesign argument vectors that sign bundle from the inside out, never with --deep:
/// each of code in its order (programs with --entitlements jvmEntitlements), then
/// Contents/MacOS/NAME, then the bundle, the last two with --entitlements entitlements, each
/// with signingArguments(identity); then --verify --deep --strict of the bundle, which checks
/// all that is nested in it too.
std::vector<std::vector<std::string>> signingCommands(const std::string& bundle,
                                                      const std::string& name,
                                                      const std::string& identity,
                                                      const std::string& entitlements,
                                                      const std::string& jvmEntitlements,
                                                      const std::vector<NestedCode>& code);

/// Signs bundle with codesign from PATH as signingCommands says, the nested code being the
/// Mach-O files of its Contents/runtime (its libraries, then its executables, as programs),
/// then those of its Contents/app. An empty entitlements file means defaultEntitlements();
/// that file and jvmEntitlements() are written into workDir. Throws std::runtime_error at the
/// first command that fails.
void signBundle(const std::string& bundle, const std::string& name, const std::string& identity,
                const std::string& entitlements, const std::string& workDir,
                std::ostream& progress);

} // namespace tool

#endif
