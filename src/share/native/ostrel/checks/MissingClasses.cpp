#include "checks/MissingClasses.h"

#include <filesystem>
#include <set>
#include <sstream>

#include "cli/Process.h"

namespace fs = std::filesystem;

namespace tool::checks {

namespace {

constexpr std::size_t shownPackages = 5;

std::string firstLineOf(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

} // namespace

std::vector<MissingPackage> missingPackages(const std::string& listing) {
    std::vector<MissingPackage> packages;
    std::set<std::string> seen;
    std::string archive;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            continue;
        }
        if (line[0] != ' ' && line[0] != '\t') {
            const std::string::size_type arrow = line.find(" -> ");
            archive = line.substr(0, arrow);
            continue;
        }
        std::istringstream words(line);
        std::string from;
        std::string arrow;
        std::string to;
        std::string rest;
        std::getline(words >> from >> arrow >> to >> std::ws, rest);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) {
            rest.pop_back();
        }
        if (arrow != "->" || rest != "not found" || archive.empty()) {
            continue;
        }
        const std::string::size_type dot = to.rfind('.');
        const std::string package = dot == std::string::npos ? "(the unnamed package)"
                                                             : to.substr(0, dot);
        if (seen.insert(package).second) {
            packages.push_back({package, archive});
        }
    }
    return packages;
}

bool jdepsCanRead(const std::string& runtimeHome) {
    std::error_code error;
    return !runtimeHome.empty() && fs::is_regular_file(runtimeHome + "/lib/modules", error) &&
           fs::is_regular_file(runtimeHome + "/lib/jrt-fs.jar", error);
}

bool canLookForMissingClasses(const JavaRuntime& jdk, const ApplicationFiles& files) {
    return !jdk.home.empty() && jdk.hasTool("jdeps") && jdepsCanRead(files.app.runtimeHome) &&
           (!analysedFiles(files).empty() || !files.modules.empty());
}

std::vector<Problem> checkMissingClasses(const JavaRuntime& jdk, const ApplicationFiles& files) {
    if (!canLookForMissingClasses(jdk, files)) {
        return {};
    }
    Process jdeps(jdk.tool("jdeps"));
    // Its words are parsed: in English whatever the user's language. A short run is over
    // before the optimising compiler pays off: without it, and with the simplest collector, it
    // takes a fifth less time, for one jar or for forty.
    // Read whole: a large application's listing runs to thousands of lines.
    jdeps.argv0("jdeps").timeout(600).keepOutput(64 << 20).args(
        {"-J-Duser.language=en", "-J-XX:TieredStopAtLevel=1", "-J-XX:+UseSerialGC",
         "--missing-deps", "--system", files.app.runtimeHome});
    for (const char* variable :
         {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "CLASSPATH"}) {
        jdeps.unsetEnv(variable);
    }
    if (files.app.runtimeRelease >= 9) {
        jdeps.arg("--multi-release").arg(std::to_string(files.app.runtimeRelease));
    }
    if (!files.modules.empty()) {
        // Modules are resolved on their path, which their requires need: given as inputs, an
        // explicit module would not find an automatic one it reads.
        std::string modulePath;
        for (const PathEntry& entry : files.app.modulePath) {
            modulePath += (modulePath.empty() ? "" : ":") + entry.path;
        }
        jdeps.arg("--module-path").arg(modulePath).arg("--add-modules").arg("ALL-MODULE-PATH");
    }
    for (const std::string& path : analysedFiles(files)) {
        jdeps.arg(path.compare(0, 1, "-") == 0 ? "./" + path : path);
    }
    const ProcessResult result = jdeps.run();
    if (!result.succeeded()) {
        const std::string said = firstLineOf(result.err.empty() ? result.out : result.err);
        return {{Level::Warning,
                 "jdeps could not look for classes that the application lacks (" + result.status() +
                     (said.empty() ? ")" : "): " + said),
                 std::nullopt, std::nullopt}};
    }
    const std::vector<MissingPackage> packages = missingPackages(result.out);
    if (packages.empty()) {
        return {};
    }
    std::string list;
    for (std::size_t i = 0; i != packages.size() && i != shownPackages; ++i) {
        list += (i == 0 ? "" : ", ") + packages[i].package + " (from " + packages[i].neededBy + ")";
    }
    if (packages.size() > shownPackages) {
        list += " and " + std::to_string(packages.size() - shownPackages) + " more";
    }
    return {{Level::Warning,
             "the application refers to classes that neither its files nor the runtime hold, in " +
                 std::string(packages.size() == 1 ? "package " : "packages ") + list +
                 ": code that uses them fails with NoClassDefFoundError when it runs",
             std::nullopt, std::nullopt}};
}

} // namespace tool::checks
