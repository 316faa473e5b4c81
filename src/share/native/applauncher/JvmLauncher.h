#ifndef OSTREL_JVMLAUNCHER_H
#define OSTREL_JVMLAUNCHER_H

#include <cstdint>
#include <string>
#include <vector>

#include "SourceCodePos.h"

class CfgFile;

/// The Java runtime's launcher library and the complete `java` command line, program name first.
/// Elements are only appended, never changed; nothing is quoted or split.
class Jvm {
public:
    Jvm();
    ~Jvm();
    Jvm(const Jvm&) = delete;
    Jvm& operator=(const Jvm&) = delete;

    /// Appends the arguments the configuration gives: module path, class path, splash screen,
    /// Java options, the launcher path property, main module, main class, main jar, arguments.
    /// Throws what SysInfo::getProcessModulePath throws.
    Jvm& initFromConfigFile(const CfgFile& cfgFile);
    /// The same with launcherPath in the launcher path property, for a launcher that need not
    /// be this process. Does not throw.
    Jvm& initFromConfigFile(const CfgFile& cfgFile, const std::string& launcherPath);

    Jvm& setLibraryPath(const std::string& path);
    Jvm& appendArgument(const std::string& argument);

    /// True when an element begins with "-splash:".
    bool isWithSplash() const;

    const std::string& getLibraryPath() const { return libraryPath; }
    const std::vector<std::string>& getCommandLine() const { return commandLine; }

    /// Throws the launcher's error that launch() throws, at position, for a library path or an
    /// element that holds a NUL byte, which the runtime library would read cut short.
    void checkNoNulBytes(const SourceCodePos& position) const;

    /// Loads the library, looks up JLI_Launch and calls it with the command line. Returns when it
    /// returned 0; throws the launcher's error otherwise. Only reads this Jvm.
    void launch();

    /// A new launcher handle holding copies of both fields; the caller owns it and hands it to
    /// jvmLauncherCreateJvmlLauncherData, which consumes it.
    void* exportLauncher() const;

private:
    /// launcherPath null: SysInfo::getProcessModulePath(), asked at the point where it is used.
    Jvm& initFromConfigFile(const CfgFile& cfgFile, const std::string* launcherPath);

    std::string libraryPath;
    std::vector<std::string> commandLine;
};

/// Bytes of a JvmlLauncherData block for a library path of pathLength bytes and argc elements
/// whose texts hold textLength bytes together (terminating NULs not counted). Throws the
/// launcher's error when the block would not fit the 32-bit size that carries it.
int32_t jvmlLauncherDataSize(uint64_t pathLength, uint64_t argc, uint64_t textLength);

extern "C" {

/// The flat block handed to JLI_Launch: every pointer points into the same malloc'ed block, so it
/// is released with one free and must not be moved. The pointer array that argv points to lies
/// right behind the library path's NUL and need not be aligned.
struct JvmlLauncherData {
    char* libraryPath;
    int32_t argc;
    char** argv;
};

typedef void* JvmlLauncherHandle;

struct JvmLauncherApiTable {
    void (*closeHandle)(JvmlLauncherHandle handle);
    int32_t (*getJvmlLauncherDataSize)(JvmlLauncherHandle handle);
    JvmlLauncherData* (*initJvmlLauncherData)(JvmlLauncherHandle handle, void* buffer,
                                              int32_t bufferSize);
};

/// The one constant table of the handle functions.
const JvmLauncherApiTable* jvmLauncherGetAPI(void);

/// A new malloc'ed block for handle, or null; the caller frees it. A non-null handle is always
/// consumed.
JvmlLauncherData* jvmLauncherCreateJvmlLauncherData(const JvmLauncherApiTable* api,
                                                    JvmlLauncherHandle handle);

/// printf-style line on standard error, written only when OSTREL_DEBUG is "true".
void jvmLauncherLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/// Calls JLI_Launch (jliLaunch) with the block's arguments and returns its result.
int32_t jvmLauncherStartJvm(JvmlLauncherData* data, void* jliLaunch);

} // extern "C"

#endif
