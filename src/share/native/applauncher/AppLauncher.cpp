/*
 * Builds a Jvm from a bundle's directories, its configuration file and the command line. The
 * with... methods fill in the directories, the search variable's name and the library candidates,
 * and must run before the methods that read them. createJvmLauncher then loads and prepares the
 * configuration, sets the environment variable, finds the runtime's library and fills the Jvm, and
 * launch starts it. The single steps are also public, and the launch itself goes through the same
 * code, so a caller that only inspects gets the same answers.
 */
#include "AppLauncher.h"

#include <memory>

#include "CfgFile.h"
#include "ErrorHandling.h"
#include "FileUtils.h"
#include "JvmLauncher.h"
#include "Log.h"
#include "SysInfo.h"

namespace {

typedef AppLauncher::RuntimeChoice RuntimeChoice;

// Expects a prepared configuration, since the runtime directory is used as it stands, with no
// macro expansion here. Builds the candidate paths without looking at the disk; chooseJvmLib does
// that later.
RuntimeChoice chooseRuntime(const CfgFile& cfgFile, const std::string& defaultRuntimeDir,
                            const std::vector<std::string>& jvmLibCandidates) {
    RuntimeChoice choice;
    const CfgFile::PropertyMap& appOptions = cfgFile.getProperties(SectionName::Application);
    const CfgFile::PropertyMap::const_iterator runtime = appOptions.find(PropertyName::runtime);
    choice.fromCfgFile = runtime != appOptions.end();
    // asString takes the last value, so when the property is repeated in a section its last line
    // wins.
    choice.runtimeDir = choice.fromCfgFile ? CfgFile::asString(*runtime) : defaultRuntimeDir;
    for (const std::string& candidate : jvmLibCandidates) {
        choice.jvmLibPaths.push_back(FileUtils::combinePath(choice.runtimeDir, candidate));
    }
    return choice;
}

std::string findJvmLib(const CfgFile& cfgFile, const std::string& defaultRuntimeDir,
                       const std::vector<std::string>& jvmLibCandidates) {
    const RuntimeChoice choice = chooseRuntime(cfgFile, defaultRuntimeDir, jvmLibCandidates);
    const std::string& runtimeDir = choice.runtimeDir;
    if (!choice.fromCfgFile) {
        LOG_TRACE("Property \"" << PropertyName::runtime.name() << "\" not found in \""
                                << SectionName::Application.name()
                                << "\" section of launcher config file."
                                << " Using Java runtime from \"" << runtimeDir << "\" directory");
    }

    const std::string jvmLibPath = AppLauncher::chooseJvmLib(choice.jvmLibPaths);
    if (!jvmLibPath.empty()) {
        return jvmLibPath;
    }

    // Reached when no candidate exists; the default directory does not stand in for a configured
    // one that lacks the library.
    throw makeException(tstrings::any()
                            << "Failed to find JVM in \"" << runtimeDir << "\" directory.",
                        SOURCE_CODE_POS_HERE);
}

} // namespace

AppLauncher::AppLauncher()
    : launcherArgs(SysInfo::getCommandArgs(SysInfo::DropProgramName)),
      executablePath(SysInfo::getProcessModulePath()) {}

AppLauncher::AppLauncher(const std::string& executablePath,
                         const std::vector<std::string>& launcherArgs)
    : launcherArgs(launcherArgs), executablePath(executablePath) {}

AppLauncher& AppLauncher::withBundleRoot(const std::string& path) {
    bundleRoot = path;
    return *this;
}

AppLauncher& AppLauncher::withDefaultRuntimeDir(const std::string& path) {
    defaultRuntimeDir = path;
    return *this;
}

AppLauncher& AppLauncher::withAppDir(const std::string& path) {
    appDir = path;
    return *this;
}

AppLauncher& AppLauncher::withLibSearchVarName(const std::string& name) {
    libSearchVarName = name;
    return *this;
}

AppLauncher& AppLauncher::withJvmLibCandidate(const std::string& path) {
    // Repeated calls add up instead of replacing, and the order of the calls is the order of the
    // search.
    jvmLibCandidates.push_back(path);
    return *this;
}

Jvm* AppLauncher::createJvmLauncher() const {
    const std::string cfgFilePath = getCfgFilePath();

    LOG_TRACE("Launcher config file path: \"" << cfgFilePath << "\"");

    const CfgFile cfgFile = prepareCfgFile(CfgFile::load(cfgFilePath));

    // Happens before the library is looked for, so the variable stays changed even if a later step
    // throws.
    SysInfo::setEnvVariable(libSearchVarName, getLibSearchPath());

    // Held here so that a throw from findJvmLib or initJvm deletes it; release() hands it to the
    // caller only once it is filled.
    std::unique_ptr<Jvm> jvm(new Jvm());

    const std::string jvmLibPath = findJvmLib(cfgFile, defaultRuntimeDir, jvmLibCandidates);

    initJvm(*jvm, cfgFile, jvmLibPath);

    return jvm.release();
}

std::string AppLauncher::getCfgFilePath() const {
    // An executable .../MacOS/Foo gives Foo.cfg in appDir, so renaming the launcher means renaming
    // its configuration file too.
    return FileUtils::combinePath(
        appDir, FileUtils::stripExeSuffix(FileUtils::basename(executablePath)) + ".cfg");
}

CfgFile::MacroMap AppLauncher::getMacros() const {
    CfgFile::MacroMap macros;
    macros["$APPDIR"] = appDir;
    macros["$BINDIR"] = FileUtils::dirname(executablePath);
    macros["$ROOTDIR"] = bundleRoot;
    return macros;
}

CfgFile AppLauncher::prepareCfgFile(const CfgFile& loaded) const {
    CfgFile cfgFile = loaded.expandMacros(getMacros());
    // Placed after the expansion, so an argument typed as $APPDIR reaches the application
    // unchanged. Given arguments replace the file's whole list; with none, the file's own
    // arguments stay as defaults.
    if (!launcherArgs.empty()) {
        cfgFile.setPropertyValue(SectionName::ArgOptions, PropertyName::arguments, launcherArgs);
    }
    return cfgFile;
}

std::string AppLauncher::getLibSearchPath() const {
    // Reads the variable's present value, so a call made after createJvmLauncher has set it yields
    // appDir twice.
    return SysInfo::getEnvVariable(std::nothrow, libSearchVarName, std::string()) +
           FileUtils::pathSeparator + appDir;
}

AppLauncher::RuntimeChoice AppLauncher::getRuntimeChoice(const CfgFile& cfgFile) const {
    return chooseRuntime(cfgFile, defaultRuntimeDir, jvmLibCandidates);
}

std::string AppLauncher::chooseJvmLib(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (FileUtils::isFileExists(path)) {
            return path;
        }
    }
    return std::string();
}

void AppLauncher::initJvm(Jvm& jvm, const CfgFile& cfgFile, const std::string& jvmLibPath) const {
    jvm.setLibraryPath(jvmLibPath);
    // Goes in before initFromConfigFile so that the program's path precedes whatever arguments the
    // configuration adds.
    jvm.appendArgument(executablePath);
    jvm.initFromConfigFile(cfgFile, executablePath);
}

void AppLauncher::launch() const {
    // The owner deletes the Jvm when launch() returns and also when it throws.
    std::unique_ptr<Jvm> jvm(createJvmLauncher());
    jvm->launch();
}
