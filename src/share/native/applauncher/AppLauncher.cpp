#include "AppLauncher.h"

#include <memory>

#include "CfgFile.h"
#include "ErrorHandling.h"
#include "FileUtils.h"
#include "JvmLauncher.h"
#include "Log.h"
#include "SysInfo.h"

namespace {

std::string findJvmLib(const CfgFile& cfgFile, const std::string& defaultRuntimeDir,
                       const std::vector<std::string>& jvmLibCandidates) {
    std::string runtimeDir;
    const CfgFile::PropertyMap& appOptions = cfgFile.getProperties(SectionName::Application);
    const CfgFile::PropertyMap::const_iterator runtime = appOptions.find(PropertyName::runtime);
    if (runtime != appOptions.end()) {
        runtimeDir = CfgFile::asString(*runtime);
    } else {
        runtimeDir = defaultRuntimeDir;
        LOG_TRACE("Property \"" << PropertyName::runtime.name() << "\" not found in \""
                                << SectionName::Application.name()
                                << "\" section of launcher config file."
                                << " Using Java runtime from \"" << runtimeDir << "\" directory");
    }

    for (const std::string& candidate : jvmLibCandidates) {
        const std::string jvmLibPath = FileUtils::combinePath(runtimeDir, candidate);
        if (FileUtils::isFileExists(jvmLibPath)) {
            return jvmLibPath;
        }
    }

    throw makeException(tstrings::any() << "Failed to find JVM in \"" << runtimeDir
                                        << "\" directory.",
                        SOURCE_CODE_POS_HERE);
}

} // namespace

AppLauncher::AppLauncher()
    : launcherArgs(SysInfo::getCommandArgs(SysInfo::DropProgramName)),
      executablePath(SysInfo::getProcessModulePath()) {}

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
    jvmLibCandidates.push_back(path);
    return *this;
}

Jvm* AppLauncher::createJvmLauncher() const {
    const std::string cfgFilePath = FileUtils::combinePath(
        appDir, FileUtils::stripExeSuffix(FileUtils::basename(executablePath)) + ".cfg");

    LOG_TRACE("Launcher config file path: \"" << cfgFilePath << "\"");

    CfgFile::MacroMap macros;
    macros["$APPDIR"] = appDir;
    macros["$BINDIR"] = FileUtils::dirname(executablePath);
    macros["$ROOTDIR"] = bundleRoot;

    CfgFile cfgFile = CfgFile::load(cfgFilePath).expandMacros(macros);

    if (!launcherArgs.empty()) {
        cfgFile.setPropertyValue(SectionName::ArgOptions, PropertyName::arguments, launcherArgs);
    }

    SysInfo::setEnvVariable(
        libSearchVarName,
        SysInfo::getEnvVariable(std::nothrow, libSearchVarName, std::string()) +
            FileUtils::pathSeparator + appDir);

    std::unique_ptr<Jvm> jvm(new Jvm());

    const std::string jvmLibPath = findJvmLib(cfgFile, defaultRuntimeDir, jvmLibCandidates);

    jvm->setLibraryPath(jvmLibPath);
    jvm->appendArgument(executablePath);
    jvm->initFromConfigFile(cfgFile);

    return jvm.release();
}

void AppLauncher::launch() const {
    std::unique_ptr<Jvm> jvm(createJvmLauncher());
    jvm->launch();
}
