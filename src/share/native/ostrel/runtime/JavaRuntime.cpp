/*
 * Finds the Java runtime to work with and asks it, or its java and jdeps tools, which modules it
 * has and which an application needs. locateJdk tries its sources in order and passes each
 * directory to findRuntimeIn, which fills the JavaRuntime that the other functions take. Module
 * lists come from the release file or from the text a tool prints, and are cut into names by
 * splitModules or, for a resolution trace, by runtimeModulesOfResolution. jdkIdentity stands apart
 * and describes a JDK's files for cache keys.
 */
#include "runtime/JavaRuntime.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "cli/Command.h"
#include "cli/FileText.h"
#include "cli/Process.h"
#include "runtime/JvmTool.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

// Tried in this order by findRuntimeIn, which takes the directory two levels above the library as
// the home, so an entry has to end in lib/FILE. The message text runtimeLibraryCandidates repeats
// the list and must be changed with it.
const char* const libraryPaths[] = {"lib/libjli.so", "lib/libjli.dylib",
                                    "Contents/Home/lib/libjli.dylib"};

/// A runtime's release file, or "" when it has none that can be read: a FIFO or a device there
/// must not stop the search.
std::string readRelease(const std::string& path) {
    // A failed read becomes empty text, which callers treat like a file without the wanted line:
    // the feature release is then 0, and runtimeModules asks the java tool.
    try {
        return fileText::read(path, 1 << 20);
    } catch (const std::runtime_error&) {
        return std::string();
    }
}

/// What the output of a JDK tool that is read may hold: far more than any list of modules.
constexpr std::size_t parsedOutputLimit = 16 << 20;

/// A JDK tool's run, its output read.
Process jdkTool(const JavaRuntime& jdk, const std::string& name) {
    Process process = jvmTool(jdk.tool(name), name);
    process.timeout(600).keepOutput(parsedOutputLimit);
    return process;
}

// Serves three layouts: spaces in a release file, commas from jdeps, lines from java. Separators
// in a row give no empty names, so "java.base, java.xml\n" yields two modules.
std::vector<std::string> splitModules(const std::string& text) {
    std::vector<std::string> modules;
    std::string module;
    for (char c : text) {
        if (c == ',' || c == '\n' || c == '\r' || c == ' ') {
            if (!module.empty()) {
                modules.push_back(module);
            }
            module.clear();
        } else {
            module += c;
        }
    }
    // The last name has no separator after it when the text ends without one.
    if (!module.empty()) {
        modules.push_back(module);
    }
    return modules;
}

/// The standard output of a run that is read, which must be whole.
const std::string& wholeOutput(const ProcessResult& result, const std::string& tool) {
    // A cut output may lack modules or end in half a name, and a runtime built from it would be
    // incomplete, so it is an error and not a shorter list.
    if (result.outCut != 0) {
        throw std::runtime_error(tool + " printed more than " + std::to_string(parsedOutputLimit) +
                                 " bytes, more than a list of modules");
    }
    return result.out;
}

std::optional<JavaRuntime> fromEnvironment(const char* variable, const std::string& what) {
    const char* value = std::getenv(variable);
    // A variable set to nothing counts as unset, and the search goes on. One that names a
    // directory without a runtime throws below, so that a mistaken setting is not hidden by a JDK
    // found elsewhere.
    if (!value || !*value) {
        return std::nullopt;
    }
    std::optional<JavaRuntime> runtime = findRuntimeIn(value);
    if (!runtime) {
        throw UsageError(what + " '" + value + "' holds no Java runtime: looked for " +
                         runtimeLibraryCandidates + " (give --runtime JAVA_HOME)");
    }
    runtime->foundBy = what;
    return runtime;
}

} // namespace

// A const pointer at namespace scope is private to its source file by default; the extern
// declaration in the header is what lets other files use this one.
const char* const runtimeLibraryCandidates =
    "lib/libjli.so, lib/libjli.dylib and Contents/Home/lib/libjli.dylib";

// The path is already complete, so findProgram gets an empty search path.
bool JavaRuntime::hasTool(const std::string& name) const {
    return !findProgram(tool(name), "").empty();
}

std::string JavaRuntime::description() const {
    return (version.empty() ? std::string("release unknown") : version) + " at " + home +
           (foundBy.empty() ? std::string() : " (" + foundBy + ")");
}

// Builds plain text: the home, the release file's contents, then a line of name, size and time for
// each file that can be read. A change of this layout changes every identity.
std::string jdkIdentity(const JavaRuntime& jdk) {
    std::string identity = jdk.home + "\n" + readRelease(jdk.home + "/release") + "\n";
    const auto stamp = [&identity](const fs::path& file) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        // A file without a readable size adds no line, so its disappearance also changes the
        // identity.
        if (error) {
            return;
        }
        // The clock's count is __int128 in some standard libraries: std::to_string has no
        // overload for it.
        const auto since = fs::last_write_time(file, error).time_since_epoch();
        identity += file.filename().string() + " " + std::to_string(size) + " " +
                    std::to_string(static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count())) +
                    "\n";
    };
    stamp(jdk.home + "/lib/modules");
    std::vector<fs::path> jmods;
    std::error_code error;
    // With the error code passed, a JDK without a jmods directory ends the loop at once instead of
    // throwing.
    for (fs::directory_iterator it(jdk.home + "/jmods", error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".jmod") {
            jmods.push_back(it->path());
        }
    }
    // A directory is listed in no fixed order; sorted, the same files always give the same text.
    std::sort(jmods.begin(), jmods.end());
    for (const fs::path& jmod : jmods) {
        stamp(jmod);
    }
    return identity;
}

// The first JAVA_VERSION line decides. When version is given it receives the unquoted text, and is
// left untouched if there is no such line.
int featureRelease(const std::string& releaseText, std::string* version) {
    std::istringstream lines(releaseText);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string key = "JAVA_VERSION=";
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        // Trailing carriage returns and spaces go first, since one after the closing quote would
        // keep the quotes from being recognised.
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) {
            value.pop_back();
        }
        // The length test keeps a lone quote from being taken for both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (version) {
            *version = value;
        }
        // Releases up to 8 carry their number after "1.": "1.8.0_402" becomes "8.0_402" and gives
        // 8, while "17.0.15" stops at its first dot and gives 17.
        std::string digits = value.compare(0, 2, "1.") == 0 ? value.substr(2) : value;
        int feature = 0;
        for (char c : digits) {
            // The bound is tested before each digit, so feature cannot go past 100009, however
            // long the number is.
            if (c < '0' || c > '9' || feature > 10000) {
                break;
            }
            feature = feature * 10 + (c - '0');
        }
        return feature;
    }
    return 0;
}

std::optional<JavaRuntime> findRuntimeIn(const std::string& dir) {
    std::error_code error;
    if (dir.empty() || !fs::is_directory(dir, error)) {
        return std::nullopt;
    }
    for (const char* candidate : libraryPaths) {
        const fs::path library = fs::path(dir) / candidate;
        if (fs::is_regular_file(library, error)) {
            JavaRuntime runtime;
            // Links are resolved before going up two levels, so the home is where the library
            // really lies. If /opt/jdk links to /opt/jdk-17, its lib/libjli.so gives /opt/jdk-17;
            // in a macOS bundle the home is Contents/Home, not the directory given.
            const fs::path home = fs::canonical(library, error).parent_path().parent_path();
            if (error) {
                return std::nullopt;
            }
            runtime.home = home.string();
            runtime.library = fs::canonical(library).string();
            // One call fills both fields; without a readable release file they stay 0 and empty,
            // and the runtime is still accepted.
            runtime.feature =
                featureRelease(readRelease(runtime.home + "/release"), &runtime.version);
            return runtime;
        }
    }
    return std::nullopt;
}

// The first two sources are the user's explicit choice, so a wrong directory there throws. The
// last two are guesses: if they lead to no runtime, the search moves on.
JavaRuntime locateJdk(const std::string& runtimeOption) {
    if (!runtimeOption.empty()) {
        std::optional<JavaRuntime> runtime = findRuntimeIn(runtimeOption);
        if (!runtime) {
            throw UsageError("--runtime '" + runtimeOption +
                             "' holds no Java runtime: looked for " + runtimeLibraryCandidates);
        }
        runtime->foundBy = "--runtime";
        return *runtime;
    }
    if (std::optional<JavaRuntime> runtime = fromEnvironment("JAVA_HOME", "JAVA_HOME")) {
        return *runtime;
    }
    const char* path = std::getenv("PATH");
    const std::string javac = findProgram("javac", path ? path : "");
    if (!javac.empty()) {
        std::error_code error;
        // The javac on PATH is often a link into the JDK, so it is resolved before its bin
        // directory and the home above it are taken. One with no runtime above it, such as the
        // /usr/bin/javac of macOS, falls through to the next source.
        const fs::path real = fs::canonical(javac, error);
        if (!error) {
            if (std::optional<JavaRuntime> runtime =
                    findRuntimeIn(real.parent_path().parent_path().string())) {
                runtime->foundBy = "javac on PATH";
                return *runtime;
            }
        }
    }
    // macOS names its JDKs with this tool; elsewhere it is not there.
    const std::string javaHome = "/usr/libexec/java_home";
    if (!findProgram(javaHome, "").empty()) {
        ProcessResult result = Process(javaHome).timeout(30).run();
        std::string home = result.out;
        // The tool ends the path with a newline, which would otherwise be part of the directory
        // name.
        while (!home.empty() && home.back() == '\n') {
            home.pop_back();
        }
        if (result.succeeded()) {
            if (std::optional<JavaRuntime> runtime = findRuntimeIn(home)) {
                runtime->foundBy = javaHome;
                return *runtime;
            }
        }
    }
    throw UsageError("no JDK found: give --runtime JAVA_HOME, set JAVA_HOME or put javac on PATH");
}

std::vector<std::string> runtimeModules(const JavaRuntime& runtime) {
    std::istringstream lines(readRelease(runtime.home + "/release"));
    std::string line;
    while (std::getline(lines, line)) {
        const std::string key = "MODULES=";
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        // The value looks like "java.base java.logging" in quotes; without them the first and last
        // names would keep a quote.
        value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
        return splitModules(value);
    }
    // "java.base@17.0.15", one a line.
    Process java = jdkTool(runtime, "java");
    java.arg("--list-modules");
    std::vector<std::string> modules = splitModules(java.runChecked().out);
    for (std::string& module : modules) {
        // Cuts the version off. Without an '@' find gives npos, and the whole name stays.
        module = module.substr(0, module.find('@'));
    }
    return modules;
}

ModuleAnalysis classPathModules(const JavaRuntime& jdk, const std::vector<std::string>& paths) {
    ModuleAnalysis analysis;
    if (paths.empty()) {
        return analysis;
    }
    const auto jdeps = [&jdk](const std::vector<std::string>& inputs) {
        Process process = jdkTool(jdk, "jdeps");
        process.args({"--print-module-deps", "--ignore-missing-deps"});
        // jdeps knows --multi-release from JDK 9 on. An unknown release, 0, leaves it out too.
        if (jdk.feature >= 9) {
            process.arg("--multi-release").arg(std::to_string(jdk.feature));
        }
        for (const std::string& path : inputs) {
            // Relative, a path that begins with '-' would be read as an option.
            process.arg(path.compare(0, 1, "-") == 0 ? "./" + path : path);
        }
        return process;
    };
    // Kept for later: when no path can be analysed, this same command is run again with runChecked
    // to raise the error.
    const Process all = jdeps(paths);
    const ProcessResult together = all.run();
    if (together.succeeded()) {
        analysis.modules = splitModules(wholeOutput(together, "jdeps"));
        return analysis;
    }
    // With a single path, analysing it alone would only repeat the run that just failed.
    if (paths.size() == 1) {
        all.runChecked("jdeps");
    }
    // The separate runs name many modules more than once, java.base above all; the set keeps each
    // once and sorts them.
    std::set<std::string> modules;
    for (const std::string& path : paths) {
        const ProcessResult alone = jdeps({path}).run();
        if (alone.succeeded()) {
            for (const std::string& module : splitModules(wholeOutput(alone, "jdeps"))) {
                modules.insert(module);
            }
            continue;
        }
        // The reason is taken from standard error, or from standard output if that is empty, and
        // cut to its first line. If the tool said nothing, the run's status takes its place.
        std::string said = alone.err.empty() ? alone.out : alone.err;
        said = said.substr(0, said.find('\n'));
        analysis.failures.emplace_back(path, said.empty() ? alone.status() : said);
    }
    // Failures are returned only beside at least one path that worked; if none did, an empty
    // module list would look like a valid answer.
    if (analysis.failures.size() == paths.size()) {
        all.runChecked("jdeps");
    }
    analysis.modules.assign(modules.begin(), modules.end());
    return analysis;
}

std::vector<std::string> runtimeModulesOfResolution(const std::string& resolution) {
    std::set<std::string> modules;
    std::istringstream lines(resolution);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        // Splitting at white space lets the number of words and the keyword tell the kinds of line
        // apart. A line with "binds" as its second word matches neither form, so its location
        // stays empty and it adds nothing.
        std::vector<std::string> word{std::istream_iterator<std::string>(words),
                                      std::istream_iterator<std::string>()};
        // "root M LOCATION" and "A requires M LOCATION"; services bound are not linked.
        std::string module;
        std::string location;
        if (word.size() == 3 && word[0] == "root") {
            module = word[1];
            location = word[2];
        } else if (word.size() == 4 && word[1] == "requires") {
            module = word[2];
            location = word[3];
        }
        if (location.compare(0, 5, "jrt:/") == 0) {
            modules.insert(module);
        }
    }
    return std::vector<std::string>(modules.begin(), modules.end());
}

std::vector<std::string> requiredRuntimeModules(const JavaRuntime& jdk,
                                                const std::string& modulePath,
                                                const std::string& mainModule) {
    // mainModule may be given as MODULE/CLASS: "app/com.example.Main" gives "app", and a name
    // without a slash stays whole.
    const std::string module = mainModule.substr(0, mainModule.find('/'));
    // Limited to what the module reads, the resolution shows exactly what it needs.
    Process java = jdkTool(jdk, "java");
    if (!modulePath.empty()) {
        java.args({"--module-path", modulePath});
    }
    // The module has to be named as a root as well, because -version starts no main module that
    // would make it one.
    java.arg("--limit-modules").arg(module).arg("--add-modules").arg(module);
    // -version ends the JVM once the modules are resolved, before any application code runs. It
    // prints to standard error, so the output read here holds the resolution.
    java.arg("--show-module-resolution").arg("-version");
    return runtimeModulesOfResolution(wholeOutput(java.runChecked(), "java"));
}

} // namespace tool
