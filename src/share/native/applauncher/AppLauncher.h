#ifndef OSTREL_APPLAUNCHER_H
#define OSTREL_APPLAUNCHER_H

#include <string>
#include <vector>

class Jvm;

/// Turns an application bundle's layout and its configuration file into a Jvm ready to start.
class AppLauncher {
public:
    /// Takes the executable's path and the command-line arguments from SysInfo; throws what
    /// SysInfo::getProcessModulePath throws.
    AppLauncher();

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
