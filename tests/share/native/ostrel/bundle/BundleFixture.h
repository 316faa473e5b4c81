#ifndef OSTREL_BUNDLEFIXTURE_H
#define OSTREL_BUNDLEFIXTURE_H

// The stand-ins that `ostrel bundle` runs against in the tests of this folder: a launcher script,
// a runtime directory with lib/libjli.so (a test adds jlink and jdeps scripts where the runtime's
// tools matter), a class directory to bundle and the options of a complete call.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JimageBytes.h"
#include "TestSupport.h"
#include "Tool.h"
#include "ToolRun.h"

namespace bundle_fixture {

namespace fs = std::filesystem;

using Strings = std::vector<std::string>;
using testing_support::Outcome;
using testing_support::TempDir;
using testing_support::makeDirs;
using testing_support::runTool;
using testing_support::writeFile;

inline void writeScript(const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

/// The lines of a jlink stand-in that make a runtime of java.base at its --output as the real
/// one does, with this release file, and a java that makes its class-data archive as
/// -Xshare:dump does (classes_nocoops.jsa after -XX:-UseCompressedOops); its tool's JDK is the
/// directory above its bin.
inline std::string linkedRuntime(const std::string& release) {
    return "jdk=$(dirname \"$0\")/..\n"
           "while [ \"$1\" != --output ]; do shift; done\n"
           "mkdir -p \"$2/lib/server\" \"$2/bin\" && echo jli >\"$2/lib/libjli.so\" &&\n"
           "echo -server KNOWN >\"$2/lib/jvm.cfg\" && echo jvm >\"$2/lib/server/libjvm.so\" &&\n"
           "cp \"$jdk/lib/modules\" \"$2/lib/modules\" &&\n"
           "echo 'JAVA_VERSION=\"" +
           release +
           "\"' >\"$2/release\" &&\n"
           "printf '#!/bin/sh\\nname=classes\\n[ \"$1\" = -XX:-UseCompressedOops ] && "
           "name=classes_nocoops\\necho archive >\"$(dirname \"$0\")/../lib/server/$name.jsa\"\\n' "
           ">\"$2/bin/java\" && chmod 755 \"$2/bin/java\"\n";
}

/// The file names in dir, sorted; hidden ones too.
inline Strings entries(const std::string& dir) {
    Strings names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Public: the table of cases reaches the fixture through references to it.
class Bundle : public ::testing::Test {
public:
    void SetUp() override {
        writeScript(launcher(), "echo launcher\n");
        writeFile(runtime() + "/lib/libjli.so", "jli");
        writeFile(runtime() + "/lib/jvm.cfg", "-server KNOWN\n");
        writeFile(runtime() + "/lib/server/libjvm.so", "jvm");
        writeFile(runtime() + "/release",
                  "IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"17.0.9\"\n"
                  "MODULES=\"java.base java.logging java.sql jdk.crypto.cryptoki jdk.crypto.ec "
                  "jdk.localedata\"\n");
        writeFile(runtime() + "/lib/modules",
                  testing_support::jimageBytes({"java.base", "java.logging", "java.sql",
                                                "jdk.crypto.cryptoki", "jdk.crypto.ec",
                                                "jdk.localedata"}));
        writeFile(tmp / "classes/Hello.class", "class bytes");
        makeDirs(tmp / "out");
    }

    std::string launcher() const { return tmp / "ostrel-launcher"; }
    /// The progress line of the verification that the stand-in launcher, a script, cannot
    /// take part in.
    static std::string notStarted() {
        return "not starting the bundle to check it: its launcher is neither an ELF nor a "
               "Mach-O file\n";
    }
    /// The progress line of the checks of the inputs, before anything is written.
    static std::string checkedLine() {
        return "checking the main class and the class files' versions, without the JVM\n";
    }
    std::string runtime() const { return tmp / "jre"; }
    std::string bundle() const { return tmp / "out/Hello.app"; }
    std::string home() const { return bundle() + "/Contents/runtime/Contents/Home"; }
    /// The first progress line: the runtime, its release and how it was found.
    std::string runtimeLine(const std::string& found = "--runtime") const {
        return "runtime: 17.0.9 at " + fs::canonical(runtime()).string() + " (" + found + ")\n";
    }
    /// What a stand-in JDK without bin/java says before jdeps finds the modules.
    std::string noModuleDescription() const {
        const std::string home = fs::canonical(runtime()).string();
        return "the JDK cannot describe its modules: describing the modules of " + home +
               " failed (cannot run " + home + "/bin/java: not found or not executable)\n";
    }

    /// The options of a complete call; a test adds to them or replaces some.
    Strings complete() const {
        return {"--launcher", launcher(),  "--name",  "Hello",         "--runtime",    runtime(),
                "--dest",     tmp / "out", "--input", tmp / "classes", "--main-class", "Hello"};
    }

    Outcome run(const Strings& options) const {
        tool::Arguments args = {"bundle"};
        args.insert(args.end(), options.begin(), options.end());
        return runTool(args);
    }

    TempDir tmp;
};

inline Strings with(Strings options, const Strings& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

/// options with the value of the option named replaced, or without it and its value.
inline Strings replaced(Strings options, const std::string& name, const std::string* value) {
    for (std::size_t i = 0; i + 1 < options.size(); ++i) {
        if (options[i] == name) {
            if (value) {
                options[i + 1] = *value;
            } else {
                options.erase(options.begin() + i, options.begin() + i + 2);
            }
            break;
        }
    }
    return options;
}

inline Strings without(const Strings& options, const std::string& name) {
    return replaced(options, name, nullptr);
}

inline Strings withValue(const Strings& options, const std::string& name,
                         const std::string& value) {
    return replaced(options, name, &value);
}

} // namespace bundle_fixture

#endif
