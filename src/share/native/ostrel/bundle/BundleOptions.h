#ifndef OSTREL_BUNDLEOPTIONS_H
#define OSTREL_BUNDLEOPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "formats/DocumentType.h"

namespace tool {

/// What `ostrel bundle` was asked to build, as given on its command line. Paths are as given
/// (relative to the working directory); parse() has checked their form, not the files.
struct BundleOptions {
    std::string name;
    std::string dest;
    std::string mainClass;
    std::string mainJar;
    std::string mainModule; ///< MOD or MOD/CLASS
    std::vector<std::string> inputs;
    std::vector<std::string> modulePath;
    std::vector<std::string> javaOptions;
    std::vector<std::string> arguments;
    std::string runtime;
    std::vector<std::string> addModules; ///< one module a value, commas split
    bool linkRuntime = false;
    /// jlink compresses the runtime's module image (--compress).
    bool compress = false;
    /// The runtime may come from the user's cache of runtimes and is kept there (--no-cache:
    /// neither).
    bool cache = true;
    std::string identifier; ///< empty: derived from name
    std::string version = "1.0";
    /// --icon: square PNGs, made into NAME.icns, or one .icns file, copied.
    std::vector<std::string> icons;
    std::string splash;
    std::string launcher; ///< empty: ostrel-launcher beside the running tool
    std::string sign;
    std::string entitlements;
    bool force = false;
    /// Progress says more: every module the runtime gets and why, every package of classes
    /// that neither the application nor the runtime holds.
    bool verbose = false;
    /// Keys of Info.plist: a property list's, merged in, and the shorthands'.
    std::string infoPlist;
    std::vector<DocumentType> documentTypes;
    std::vector<std::string> urlSchemes;
    std::string category;
    std::string copyright;
    /// The inputs are checked without the JVM before anything is written, and the bundle
    /// before it is renamed into place: without the JVM, then with one start of its launcher
    /// with the JVM's --dry-run (--no-verify: neither).
    bool verify = true;
    /// A training run makes a start-up cache (startupCache), with these arguments and limit.
    bool startupCache = false;
    std::vector<std::string> trainingArguments;
    int trainingTimeout = 120; ///< seconds
    int trainingDuration = 0;  ///< seconds after which the training run is ended; 0: never
    bool help = false;

    /// Parses the arguments after `ostrel bundle`. Throws UsageError, naming the option and
    /// the fix, for anything that cannot be built whatever the files hold: an unknown option, a
    /// missing value, an empty value of an option given once, no main or two that exclude each
    /// other, a value with a line break, a JVM option that does not begin with '-', a name the
    /// launcher cannot run under, an identifier or version of the wrong form, an --icon that is
    /// neither .png nor .icns, an .icns with other icons, more PNGs than an icon has sizes, a
    /// value of the Info.plist keys of the wrong form (checkInfoPlistKeys). With --help among
    /// the options (not as a value) only help is set.
    static BundleOptions parse(const Arguments& args);
};

/// `ostrel bundle --help`.
std::string bundleHelp();

/// The longest --name: the hidden directory that the bundle is built in, .NAME.app.partial- and
/// the process id (at most ten digits), must fit in a file name of 255 bytes.
inline constexpr std::size_t longestName = 231;

/// The identifier derived from a name: "app.ostrel." and the name with every character outside
/// A-Za-z0-9.- replaced by '-'.
std::string defaultIdentifier(const std::string& name);

} // namespace tool

#endif
