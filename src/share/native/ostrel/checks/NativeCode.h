#ifndef OSTREL_NATIVECODE_H
#define OSTREL_NATIVECODE_H

#include <string>
#include <vector>

#include "checks/AppChecks.h"
#include "formats/BinaryHeader.h"
#include "formats/CodeSignature.h"

namespace tool::checks {

/// A Mach-O file of the application: an entry of one of its jars (which Apple's notary service
/// opens), or a file of its own, such as one in a class directory.
struct NativeCode {
    std::string file;  ///< the jar, or the file itself
    std::string entry; ///< its name in the jar; empty for a file of its own
    /// As the notary service's log names it: NAME.app/Contents/app/lib/x.jar/com/x/libx.jnilib.
    std::string shown;
    BinaryHeader header;
    CodeSignature signature; ///< no slices when not examined
    bool examined = true;    ///< false for a jar's entry too large to examine (jarNatives.h)
};

/// What findNativeCode found, and the jars it could not read (warnings).
struct NativeCodeScan {
    std::vector<NativeCode> code;
    std::vector<Problem> problems;
};

/// The Mach-O files below appDir (a bundle's Contents/app): the entries of its jars (files
/// named *.jar) at any depth, whatever their names, and its other files; links not followed,
/// only regular files opened. In path order, a jar's entries in the jar's order; shown below
/// the directory that holds bundleRoot.
NativeCodeScan findNativeCode(const std::string& appDir, const std::string& bundleRoot);

/// Native code that the launcher cannot load on a Mac of one of its architectures: for each
/// architecture of launcher (a Mach-O file; nothing otherwise), a warning for each file name of
/// the application's Mach-O files that no copy of that name has code for. Copies of one
/// library for each architecture (darwin-aarch64/libx.jnilib beside darwin-x86-64/libx.jnilib)
/// cover each other.
std::vector<Problem> checkNativeArchitectures(const std::vector<NativeCode>& code,
                                              const BinaryHeader& launcher);

/// What Apple's notary service rejects, for a bundle whose launcher is a Mach-O file (nothing
/// otherwise): warnings for a Mach-O file with a slice that is not signed or whose signature
/// cannot be read, and, when the launcher is signed with an identity, for one signed ad hoc or
/// without a secure timestamp; one for code too large to examine.
std::vector<Problem> checkNativeSignatures(const std::vector<NativeCode>& code,
                                           const BinaryHeader& launcher,
                                           const CodeSignature& launcherSignature);

} // namespace tool::checks

#endif
