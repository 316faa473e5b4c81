#ifndef OSTREL_BUNDLE_H
#define OSTREL_BUNDLE_H

#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bundle/BundleIcon.h"
#include "bundle/BundleOptions.h"
#include "checks/ModuleSet.h"
#include "config/AppConfig.h"
#include "runtime/JavaRuntime.h"

namespace tool {

/// One file or directory that goes into Contents/app.
struct AppFile {
    std::string option; ///< the option that named it, for messages: "--input"
    std::string source; ///< as given
    std::string name;   ///< its name in Contents/app
    /// The jars and class directories among it, whose class files are scanned: source itself,
    /// or the jars at any depth below a directory (and the directory when it holds class files
    /// of its own).
    std::vector<std::string> analysed;
    /// A module path entry whose modules are all linked into the runtime: not copied.
    bool linked = false;
    /// The entries of a module path directory that are linked into the runtime: not copied.
    std::vector<std::string> leftOut;
};

/// A bundle while it is built, and everything a step needs to know of it. Paths are absolute.
/// Until it is moved into place, the bundle is staging + "/" + NAME.app, beside its
/// destination; the steps of buildBundle work there.
struct BundleBuild {
    BundleOptions options;
    std::string destination; ///< DEST/NAME.app, where it lands
    std::string staging;     ///< the directory beside it that holds the bundle while it is built
    std::string launcher;    ///< the launcher executable that is copied in
    JavaRuntime jdk;         ///< where the runtime comes from
    /// The bundle's own runtime once assembled: its home inside the bundle (or, with
    /// --link-runtime, the JDK), version and feature release from its release file.
    JavaRuntime runtime;
    AppConfig config;      ///< what Contents/app/NAME.cfg holds
    std::string infoPlist; ///< what Contents/Info.plist holds
    BundleIcon icon;       ///< what --icon gave, checked
    std::vector<AppFile> appFiles;
    /// The application's explicit modules that jlink links into the runtime, and their files
    /// (jars or exploded modules, as given): the configuration starts MOD/CLASS from the
    /// runtime's image and has them on no module path.
    std::vector<std::string> linkedModules;
    std::vector<std::string> linkedModuleFiles;
    /// What the runtime's modules were decided from, when jlink linked it from the scan of the
    /// application's class files: the JDK's modules, the scanned files and the modules given
    /// to jlink. The verification looks for missing classes in them; empty otherwise.
    std::optional<JdkModules> jdkModules;
    std::vector<checks::ScannedFile> scannedFiles;
    std::set<std::string> runtimeModules;
    std::ostream* progress; ///< one line per step

    std::string bundle() const;        ///< staging + "/NAME.app"
    std::string contents() const;      ///< bundle()'s Contents directory
    std::string runtimeHome() const;   ///< the bundled runtime's Java home
    std::string configuration() const; ///< the launcher configuration, NAME.cfg
    void step(const std::string& line) const;
};

/// A step between assembly and signing, such as one that adds to the runtime or rewrites the
/// configuration.
using BundleStep = std::function<void(BundleBuild&)>;

/// Checks everything that can be checked before writing: files named exist, no two land on
/// one name (nor on a file of the start-up cache), the launcher and the runtime are there, the
/// bundle may be written, Info.plist's keys agree, a PNG icon is one, a start-up cache has no
/// class directory to cache. Decides which of the application's modules jlink links into the
/// runtime. Throws UsageError naming the option and the fix. Writes nothing.
BundleBuild planBundle(const BundleOptions& options, std::ostream& progress);

/// Makes the whole bundle in build.staging, a directory that exists: launcher, Info.plist,
/// PkgInfo, icon, application files, runtime, configuration. Throws std::runtime_error when a
/// step fails.
void assembleBundle(BundleBuild& build);

/// planBundle; broughtFiles::plan (BroughtFiles.h), for what the jars' manifests name outside
/// the inputs; verifyInputs (unless --no-verify); then, in a Staging (cli/Staging.h) beside the
/// destination, .NAME.app.partial-PID, assembleBundle, prepareNativeCode (NativeSigning.h), the
/// steps and signing when asked; then
/// the bundle is moved into place, replacing an existing one (with --force) only once the new
/// one is complete and, where the system can, in one step that never leaves the destination
/// missing. On any error, and on a signal of Interrupts.h (then interrupts::Interrupted is
/// thrown), the staging directory is removed and the destination is as it was. Returns the
/// bundle's path.
std::string buildBundle(const BundleOptions& options, std::ostream& progress,
                        const std::vector<BundleStep>& steps = {});

} // namespace tool

#endif
