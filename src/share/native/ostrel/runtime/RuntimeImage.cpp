#include "runtime/RuntimeImage.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "cli/FileTree.h"
#include "cli/Process.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

std::string joined(const std::vector<std::string>& values, const std::string& separator) {
    std::string text;
    for (const std::string& value : values) {
        text += (text.empty() ? "" : separator) + value;
    }
    return text;
}

void linkLibrary(const std::string& target, const std::string& link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error) {
        throw std::runtime_error("cannot link " + link + " to " + target + ": " + error.message());
    }
}

void link(const RuntimeImage& image, const std::string& home, std::ostream& progress) {
    std::vector<std::string> list(image.modules.begin(), image.modules.end());
    std::string line = "linking a runtime of " + joined(list, ",");
    if (!image.appModules.empty()) {
        line += " and the application's modules " + joined(image.appModules, ",");
        list.insert(list.end(), image.appModules.begin(), image.appModules.end());
    }
    progress << line << " with jlink\n";
    Process jlink(image.jdk.tool("jlink"));
    jlink.argv0("jlink")
        .args(jlinkArguments(image.jdk, list, home, joined(image.appModuleFiles, ":")))
        .timeout(1200);
    for (const char* variable : {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"}) {
        jlink.unsetEnv(variable);
    }
    jlink.runChecked("jlink");
}

} // namespace

JavaRuntime makeRuntime(const RuntimeImage& image, const std::string& home,
                        std::ostream& progress) {
    const JavaRuntime& jdk = image.jdk;
    std::error_code error;
    fs::create_directories(fs::path(home).parent_path(), error);
    if (error) {
        throw std::runtime_error("cannot create " + home + ": " + error.message());
    }
    if (image.linkRuntime) {
        if (fs::path(jdk.library).filename() == "libjli.dylib") {
            // The whole home is linked: the runtime library then finds the JDK beside it
            // whether it resolves its own path through links or not.
            progress << "linking the runtime " << jdk.home << "\n";
            fs::create_directory_symlink(jdk.home, home, error);
            if (error) {
                throw std::runtime_error("cannot link " + home + " to " + jdk.home + ": " +
                                         error.message());
            }
            return jdk;
        }
        // The Linux one finds its home from its real path: a link under the name the launcher
        // loads is enough.
        progress << "linking the runtime library of " << jdk.home << "\n";
        fs::create_directories(home + "/lib", error);
        linkLibrary(jdk.library, home + "/lib/libjli.dylib");
        return jdk;
    }
    if (!jdk.hasTool("jlink")) {
        progress << "copying the runtime " << jdk.home << "\n";
        fileTree::copy(jdk.home, home);
    } else {
        link(image, home, progress);
    }
    // The launcher loads lib/libjli.dylib; a Linux runtime has lib/libjli.so. A relative link
    // keeps the bundle movable.
    if (fs::is_regular_file(home + "/lib/libjli.so", error) &&
        !fs::exists(fs::symlink_status(home + "/lib/libjli.dylib", error))) {
        linkLibrary("libjli.so", home + "/lib/libjli.dylib");
    }
    std::optional<JavaRuntime> runtime = findRuntimeIn(home);
    if (!runtime) {
        throw std::runtime_error("the bundle's runtime " + home + " has no launcher library");
    }
    return *runtime;
}

} // namespace tool
