#ifndef OSTREL_APPLAUNCHER_H
#define OSTREL_APPLAUNCHER_H

#include <string>
#include <vector>

#include "CfgFile.h"

class Jvm;

/// Turns an application bundle's layout and its configuration file into a Jvm ready to start.
class AppLauncher {
public:
    /// Takes the executable's path and the command-line arguments from SysInfo; throws what
    /// SysInfo::getProcessModulePath throws.
    AppLauncher();
    /// For a launcher that is not this process: its absolute path, as getProcessModulePath
    /// would give it, and its command-line arguments without the program name, "-psn_" ones
    /// already dropped. Reads nothing from SysInfo.
    AppLauncher(const std::string& executablePath, const std::vector<std::string>& launcherArgs);

    AppLauncher& withBundleRoot(const std::string& path);
    AppLauncher& withDefaultRuntimeDir(const std::string& path);
    AppLauncher& withAppDir(const std::string& path);
    AppLauncher& withLibSearchVarName(const std::string& name);
    /// Appends a runtime-relative path of the runtime's launcher library; tried in order.
    AppLauncher& withJvmLibCandidate(const std::string& path);

    /// Loads and expands the configuration, places the command-line arguments, appends the
    /// application directory to the library search variable and chooses the runtime's library.
    /// Returns a new Jvm that the caller owns, or throws the launcher's error.
    /// Changes the process environment.
    Jvm* createJvmLauncher() const;

    /// createJvmLauncher, then Jvm::launch; the Jvm is deleted afterwards.
    void launch() const;

    // The steps of createJvmLauncher one by one, for a caller that explains a launch instead of
    // making it. None of them logs, changes the environment or throws but where noted.

    const std::string& getExecutablePath() const { return executablePath; }
    const std::string& getLibSearchVarName() const { return libSearchVarName; }

    /// The configuration file that createJvmLauncher loads.
    std::string getCfgFilePath() const;
    /// The macros that createJvmLauncher expands.
    CfgFile::MacroMap getMacros() const;
    /// A loaded configuration as createJvmLauncher uses it: macros expanded (throws what
    /// CfgFile::expandMacros throws), then the command-line arguments placed.
    CfgFile prepareCfgFile(const CfgFile& loaded) const;
    /// The value that createJvmLauncher gives the library search variable.
    std::string getLibSearchPath() const;

    struct RuntimeChoice {
        std::string runtimeDir;
        bool fromCfgFile; ///< app.runtime gave the directory, not the default
        /// Every candidate under runtimeDir, in the order they are tried.
        std::vector<std::string> jvmLibPaths;
    };
    /// The runtime directory that a prepared configuration selects, with its candidates.
    RuntimeChoice getRuntimeChoice(const CfgFile& cfgFile) const;
    /// The first of paths that exists, which is the library the launcher loads; "" for none.
    static std::string chooseJvmLib(const std::vector<std::string>& paths);

    /// Fills an empty Jvm from a prepared configuration and the chosen library, as
    /// createJvmLauncher does. Throws what Jvm::initFromConfigFile throws.
    void initJvm(Jvm& jvm, const CfgFile& cfgFile, const std::string& jvmLibPath) const;

private:
    std::vector<std::string> launcherArgs;
    std::string executablePath;
    std::string defaultRuntimeDir;
    std::string appDir;
    std::string libSearchVarName;
    std::string bundleRoot;
    std::vector<std::string> jvmLibCandidates;
};

#endif
