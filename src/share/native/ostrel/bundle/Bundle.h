#ifndef OSTREL_BUNDLE_H
#define OSTREL_BUNDLE_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "bundle/BundleOptions.h"
#include "config/AppConfig.h"
#include "formats/PngImage.h"
#include "runtime/JavaRuntime.h"

namespace tool {

/// One file or directory that goes into Contents/app.
struct AppFile {
    std::string option; ///< the option that named it, for messages: "--input"
    std::string source; ///< as given
    std::string name;   ///< its name in Contents/app
    /// The jars and class directories among it, for jdeps: source itself, or a jar
    /// directory's jars.
    std::vector<std::string> analysed;
};

/// A bundle while it is built, and everything a step needs to know of it. Paths are absolute.
/// Until commitBundle, the bundle is staging + "/" + NAME.app, beside its destination; a step
/// that runs before commitBundle works there.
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
    PngImage icon;         ///< a PNG --icon, decoded; none for an .icns one
    std::vector<AppFile> appFiles;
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
/// one name, the launcher and the runtime are there, the bundle may be written, Info.plist's
/// keys agree and a PNG icon is one. Throws UsageError naming the option and the fix. Writes
/// nothing.
BundleBuild planBundle(const BundleOptions& options, std::ostream& progress);

/// Removes the staging directories beside the destination whose runs are gone, creates its own,
/// .NAME.app.partial-PID, and the whole bundle in it: launcher, Info.plist, PkgInfo, icon,
/// application files, runtime, configuration. Throws std::runtime_error when a step fails.
void assembleBundle(BundleBuild& build);

/// Renames the bundle into place, replacing an existing one (with --force) only after the new
/// one is complete and, where the system can, in one step that never leaves the destination
/// missing; then removes the staging directory.
void commitBundle(BundleBuild& build);

/// planBundle, assembleBundle, the steps, signing when asked, commitBundle. On any error, and
/// on a signal of Interrupts.h (then interrupts::Interrupted is thrown), the staging directory
/// is removed and the destination is as it was. Returns the bundle's path.
std::string buildBundle(const BundleOptions& options, std::ostream& progress,
                        const std::vector<BundleStep>& steps = {});

/// The class path of a jar directory: its jars, in name order; none when it is a class
/// directory (a .class file at its top, or no jar there).
std::vector<std::string> jarsOfDirectory(const std::string& dir);

} // namespace tool

#endif
