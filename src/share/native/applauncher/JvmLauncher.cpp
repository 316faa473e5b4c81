#include "JvmLauncher.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "CfgFile.h"
#include "Dll.h"
#include "ErrorHandling.h"
#include "FileUtils.h"
#include "JliLaunch.h"
#include "Log.h"
#include "SysInfo.h"
#include "tstrings.h"

// Code outside this executable reads the block by these offsets.
static_assert(sizeof(void*) == 8, "the JvmlLauncherData layout is defined for 8-byte pointers");
static_assert(offsetof(JvmlLauncherData, libraryPath) == 0, "libraryPath at offset 0");
static_assert(offsetof(JvmlLauncherData, argc) == 8, "argc at offset 8");
static_assert(offsetof(JvmlLauncherData, argv) == 16, "argv at offset 16");
static_assert(sizeof(JvmlLauncherData) == 24, "the library path follows a 24-byte header");

Jvm::Jvm() {
    LOG_TRACE("Jvm(" << static_cast<const void*>(this) << ")::Jvm()");
}

Jvm::~Jvm() {
    LOG_TRACE("Jvm(" << static_cast<const void*>(this) << ")::~Jvm()");
}

Jvm& Jvm::setLibraryPath(const std::string& path) {
    libraryPath = path;
    return *this;
}

Jvm& Jvm::appendArgument(const std::string& argument) {
    commandLine.push_back(argument);
    return *this;
}

namespace {

/// How the values of a property become arguments.
enum class Spelling {
    EachValue, ///< every value, each after its own option
    LastValue, ///< the last value (CfgFile::asString)
    PathList,  ///< all values joined into one path list (CfgFile::asPathList)
};

/// Appends option, unless it is null, and the values of the property called name as spelling
/// says; nothing when properties lacks the property.
void appendProperty(Jvm& jvm, const CfgFile::PropertyMap& properties,
                    const CfgFile::Id<CfgFile::PropertyNameTag>& name, Spelling spelling,
                    const char* option) {
    const auto property = properties.find(name);
    if (property == properties.end()) {
        return;
    }
    if (spelling == Spelling::EachValue) {
        for (const std::string& value : property->second) {
            if (option) {
                jvm.appendArgument(option);
            }
            jvm.appendArgument(value);
        }
        return;
    }
    if (option) {
        jvm.appendArgument(option);
    }
    jvm.appendArgument(spelling == Spelling::PathList ? CfgFile::asPathList(*property)
                                                      : CfgFile::asString(*property));
}

} // namespace

Jvm& Jvm::initFromConfigFile(const CfgFile& cfgFile) {
    return initFromConfigFile(cfgFile, nullptr);
}

Jvm& Jvm::initFromConfigFile(const CfgFile& cfgFile, const std::string& launcherPath) {
    return initFromConfigFile(cfgFile, &launcherPath);
}

Jvm& Jvm::initFromConfigFile(const CfgFile& cfgFile, const std::string* launcherPath) {
    const CfgFile::PropertyMap& appOptions = cfgFile.getProperties(SectionName::Application);

    // Each module path value is its own option, unlike the class path.
    appendProperty(*this, appOptions, PropertyName::modulepath, Spelling::EachValue,
                   "--module-path");
    appendProperty(*this, appOptions, PropertyName::classpath, Spelling::PathList, "-classpath");

    // A missing splash image is not worth failing the launch for.
    const auto splash = appOptions.find(PropertyName::splash);
    if (splash != appOptions.end()) {
        const std::string splashPath = CfgFile::asString(*splash);
        if (FileUtils::isFileExists(splashPath)) {
            appendArgument("-splash:" + splashPath);
        } else {
            LOG_WARNING("Splash property ignored. File \"" << splashPath << "\" not found");
        }
    }

    appendProperty(*this, cfgFile.getProperties(SectionName::JavaOptions),
                   PropertyName::javaOptions, Spelling::EachValue, nullptr);

    appendArgument("-Dostrel.app-path=" +
                   (launcherPath ? *launcherPath : SysInfo::getProcessModulePath()));

    appendProperty(*this, appOptions, PropertyName::mainmodule, Spelling::LastValue, "-m");
    appendProperty(*this, appOptions, PropertyName::mainclass, Spelling::LastValue, nullptr);
    appendProperty(*this, appOptions, PropertyName::mainjar, Spelling::LastValue, "-jar");

    appendProperty(*this, cfgFile.getProperties(SectionName::ArgOptions), PropertyName::arguments,
                   Spelling::EachValue, nullptr);

    return *this;
}

bool Jvm::isWithSplash() const {
    return std::any_of(commandLine.begin(), commandLine.end(), [](const std::string& arg) {
        return tstrings::startsWith(arg, "-splash:", tstrings::CaseSensitive);
    });
}

int32_t jvmlLauncherDataSize(uint64_t pathLength, uint64_t argc, uint64_t textLength) {
    const uint64_t limit = std::numeric_limits<int32_t>::max();
    // Bounding each part first keeps the sum far from overflowing 64 bits.
    if (pathLength <= limit && argc <= limit && textLength <= limit) {
        const uint64_t size = sizeof(JvmlLauncherData) + (pathLength + 1) +
                              sizeof(char*) * (argc + 1) + (textLength + argc);
        if (size <= limit) {
            return static_cast<int32_t>(size);
        }
    }
    throw makeException(tstrings::any() << "The command line is too long: its JvmlLauncherData "
                                           "buffer would exceed "
                                        << limit << " bytes",
                        SOURCE_CODE_POS_HERE);
}

namespace {

/// What a launcher handle points to: copies of a Jvm's fields, which outlive the Jvm's own use.
struct JliLaunchData {
    std::string libraryPath;
    std::vector<std::string> commandLine;

    /// Lays the block out at buffer and returns its size; with a null buffer only the size.
    /// The pointer array lies right behind the path's NUL, unaligned by design, so every
    /// pointer is stored with memcpy.
    int32_t initJvmlLauncherData(void* buffer) const {
        uint64_t textLength = 0;
        for (const std::string& arg : commandLine) {
            textLength += arg.size();
        }
        const int32_t size =
            jvmlLauncherDataSize(libraryPath.size(), commandLine.size(), textLength);

        if (buffer) {
            char* const block = static_cast<char*>(buffer);
            const auto storePointer = [](char* at, const void* pointer) {
                std::memcpy(at, &pointer, sizeof(pointer));
            };

            char* const path = block + sizeof(JvmlLauncherData);
            std::memcpy(path, libraryPath.c_str(), libraryPath.size() + 1);
            storePointer(block + offsetof(JvmlLauncherData, libraryPath), path);

            char* const argv = path + libraryPath.size() + 1;
            const int32_t argc = static_cast<int32_t>(commandLine.size());
            storePointer(block + offsetof(JvmlLauncherData, argv), argv);
            std::memcpy(block + offsetof(JvmlLauncherData, argc), &argc, sizeof(argc));
            storePointer(argv + sizeof(char*) * commandLine.size(), nullptr);

            char* text = argv + sizeof(char*) * (commandLine.size() + 1);
            for (std::size_t i = 0; i != commandLine.size(); ++i) {
                std::memcpy(text, commandLine[i].c_str(), commandLine[i].size() + 1);
                storePointer(argv + sizeof(char*) * i, text);
                text += commandLine[i].size() + 1;
            }
            LOG_TRACE("Initialized " << size << " bytes at " << buffer << " address");
        } else {
            LOG_TRACE("Need " << size << " bytes for JvmlLauncherData buffer");
        }
        return size;
    }
};

// The table's functions are called from C: no exception may leave them.

// Reports the exception being handled. Reporting can fail as well (it needs memory, and an
// appender may throw); that failure is dropped, as there is nobody left to tell.
void reportCurrentException(const SourceCodePos& position) noexcept {
    try {
        try {
            throw;
        } catch (const std::runtime_error& error) {
            reportError(position, error);
        } catch (...) {
            reportUnknownError(position);
        }
    } catch (...) {
    }
}

void closeHandle(JvmlLauncherHandle handle) {
    delete static_cast<JliLaunchData*>(handle);
}

int32_t getJvmlLauncherDataSize(JvmlLauncherHandle handle) {
    if (!handle) {
        return -1;
    }
    try {
        return static_cast<const JliLaunchData*>(handle)->initJvmlLauncherData(nullptr);
    } catch (...) {
        reportCurrentException(SOURCE_CODE_POS_HERE);
    }
    return -1;
}

JvmlLauncherData* initJvmlLauncherData(JvmlLauncherHandle handle, void* buffer,
                                       int32_t bufferSize) {
    if (!handle) {
        return nullptr;
    }
    try {
        const JliLaunchData* const data = static_cast<const JliLaunchData*>(handle);
        if (data->initJvmlLauncherData(nullptr) > bufferSize) {
            return nullptr;
        }
        data->initJvmlLauncherData(buffer);
        return static_cast<JvmlLauncherData*>(buffer);
    } catch (...) {
        reportCurrentException(SOURCE_CODE_POS_HERE);
    }
    return nullptr;
}

const JvmLauncherApiTable api = {closeHandle, getJvmlLauncherDataSize, initJvmlLauncherData};

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

} // namespace

void* Jvm::exportLauncher() const {
    return new JliLaunchData{libraryPath, commandLine};
}

void Jvm::checkNoNulBytes(const SourceCodePos& position) const {
    // The runtime library reads C strings: a NUL byte (possible in a configuration value) would
    // cut an argument short without anybody noticing. The library path is opened as a C string
    // too, so a cut one would load another file than the one chosen.
    if (libraryPath.find('\0') != std::string::npos) {
        throw makeException(tstrings::any() << "JVM library path contains a NUL byte, after \""
                                            << libraryPath.c_str() << "\"",
                            position);
    }
    for (std::vector<std::string>::size_type i = 0; i != commandLine.size(); ++i) {
        if (commandLine[i].find('\0') != std::string::npos) {
            throw makeException(tstrings::any()
                                    << "JVM argument " << i << " contains a NUL byte, after \""
                                    << commandLine[i].c_str() << "\"",
                                position);
        }
    }
}

void Jvm::launch() {
    checkNoNulBytes(SOURCE_CODE_POS_HERE);

    const std::unique_ptr<JvmlLauncherData, FreeDeleter> data(
        jvmLauncherCreateJvmlLauncherData(&api, exportLauncher()));
    if (!data) {
        // Why has been reported already; without the block there is nothing to start.
        throw makeException("Failed to create JvmlLauncherData buffer", SOURCE_CODE_POS_HERE);
    }

    LOG_TRACE("JVM library: \"" << libraryPath << "\"");

    // Declared after the block, so the library is closed before the block is freed.
    std::optional<DllFunction<void*>> jliLaunch;
    {
        // Closed again at once: the function's own copy keeps the library loaded.
        const Dll library{tstrings::any(libraryPath)};
        jliLaunch.emplace(library, tstrings::any("JLI_Launch"));
    }

    const int32_t result = jvmLauncherStartJvm(data.get(), *jliLaunch);
    if (result != 0) {
        throw makeException("Failed to launch JVM", SOURCE_CODE_POS_HERE);
    }
}

extern "C" {

const JvmLauncherApiTable* jvmLauncherGetAPI(void) {
    return &api;
}

JvmlLauncherData* jvmLauncherCreateJvmlLauncherData(const JvmLauncherApiTable* table,
                                                    JvmlLauncherHandle handle) {
    if (!handle) {
        return nullptr;
    }
    JvmlLauncherData* result = nullptr;
    const int32_t size = table->getJvmlLauncherDataSize(handle);
    if (size > 0) {
        void* const block = std::malloc(static_cast<std::size_t>(size));
        if (!block) {
            jvmLauncherLog("%s", std::strerror(errno));
        } else {
            result = table->initJvmlLauncherData(handle, block, size);
            if (!result) {
                std::free(block);
            }
        }
    }
    table->closeHandle(handle);
    return result;
}

void jvmLauncherLog(const char* format, ...) {
    const char* const debug = std::getenv("OSTREL_DEBUG");
    if (!debug || std::strcmp(debug, "true") != 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

int32_t jvmLauncherStartJvm(JvmlLauncherData* data, void* jliLaunch) {
    jvmLauncherLog("jli lib: [%s]", data->libraryPath);
    // The array need not be aligned: entries are read with memcpy.
    const char* const argv = reinterpret_cast<const char*>(data->argv);
    for (int32_t i = 0; i < data->argc; ++i) {
        const char* arg;
        std::memcpy(&arg, argv + sizeof(char*) * i, sizeof(arg));
        jvmLauncherLog("jli arg[%d]: [%s]", static_cast<int>(i), arg);
    }
    JliLaunchFunction* const launch = reinterpret_cast<JliLaunchFunction*>(jliLaunch);
    return launch(data->argc, data->argv, 0, nullptr, // jargc, jargv
                  0, nullptr,                         // appclassc, appclassv
                  "", "",                             // fullversion, dotversion
                  "java", "java",                     // pname, lname
                  0, 0, 0,                            // javaargs, cpwildcard, javaw
                  0);                                 // ergo
}

} // extern "C"
