/*
 * Finds a JDK by trying places in turn: JAVA_HOME, the javac on PATH, then the macOS tool. Each
 * candidate passes through jdkHome(), which checks it and resolves its links. An empty string
 * means not found throughout, so a failed step falls through to the next one. The search for a
 * given release starts from that default home and goes on to its neighbours, where the release
 * file decides and not the directory's name. jvmProcess() stands apart from this and adjusts a
 * child's environment.
 */
#include "Jdk.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "ChildProcess.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// access() with X_OK also succeeds for a directory that may be searched, hence the test for a
// regular file.
bool isExecutable(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

/// home resolved through links when it is a JDK's home, else empty.
std::string jdkHome(const fs::path& home) {
    if (home.empty() || !isExecutable(home / "bin/javac") || jdkFeatureRelease(home) == 0) {
        return std::string();
    }
    std::error_code ec;
    const fs::path resolved = fs::canonical(home, ec);
    return ec ? std::string() : resolved.string();
}

// The first executable javac decides, even when it lies outside any JDK: the result is then empty
// and later PATH entries are not tried. A link /usr/bin/javac to /opt/a/bin/javac gives /opt/a.
std::string javacOnPath() {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (;;) {
        const std::string::size_type colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        const fs::path javac = fs::path(dir.empty() ? "." : dir) / "javac";
        if (isExecutable(javac)) {
            std::error_code ec;
            const fs::path resolved = fs::canonical(javac, ec);
            return ec ? std::string() : jdkHome(resolved.parent_path().parent_path());
        }
        if (colon == std::string::npos) {
            return std::string();
        }
        rest = rest.substr(colon + 1);
    }
}

std::string javaHomeTool() {
    const std::string tool = "/usr/libexec/java_home";
    if (!isExecutable(tool)) {
        return std::string();
    }
    const ProcessResult result = ChildProcess(tool).timeout(30).run();
    std::string out = result.out;
    // A trailing newline would become part of the path, which would then name no directory.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return result.exitStatus == 0 ? jdkHome(out) : std::string();
}

} // namespace

std::string findJdk() {
    const char* javaHome = std::getenv("JAVA_HOME");
    if (javaHome && *javaHome) {
        const std::string home = jdkHome(javaHome);
        if (!home.empty()) {
            return home;
        }
    }
    const std::string home = javacOnPath();
    return home.empty() ? javaHomeTool() : home;
}

std::string findJdk(int featureRelease) {
    const std::string home = findJdk();
    if (home.empty()) {
        return std::string();
    }
    if (jdkFeatureRelease(home) == featureRelease) {
        return home;
    }
    // A macOS JDK is a bundle, NAME.jdk/Contents/Home, beside the other JDKs' bundles.
    const fs::path path(home);
    // /x/a.jdk/Contents/Home has its neighbours in /x, three levels up; a plain /x/a has them in
    // /x, one level up.
    const bool inBundle = path.filename() == "Home" && path.parent_path().filename() == "Contents";
    const fs::path parent = inBundle ? path.parent_path().parent_path().parent_path()
                                     : path.parent_path();
    std::vector<fs::path> siblings;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        siblings.push_back(inBundle ? it->path() / "Contents/Home" : it->path());
    }
    // A directory is listed in no particular order, so sorting makes the choice repeatable. It
    // goes by the names as listed, before links are resolved.
    std::sort(siblings.begin(), siblings.end());
    for (const fs::path& sibling : siblings) {
        const std::string candidate = jdkHome(sibling);
        if (!candidate.empty() && jdkFeatureRelease(candidate) == featureRelease) {
            return candidate;
        }
    }
    return std::string();
}

int jdkFeatureRelease(const std::string& home) {
    std::ifstream release(fs::path(home) / "release");
    const std::string key = "JAVA_VERSION=";
    for (std::string line; std::getline(release, line);) {
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        std::string version = line.substr(key.size());
        version.erase(std::remove(version.begin(), version.end(), '"'), version.end());
        // Up to 8 the feature release is the second number: "1.8.0_392".
        if (version.compare(0, 2, "1.") == 0) {
            version = version.substr(2);
        }
        int feature = 0;
        // Stops at the first character that is no digit: "17.0.15" gives 17, "21-ea" gives 21 and
        // "x" leaves 0. The bound ends an overlong number long before an int overflows.
        for (const char c : version) {
            if (c < '0' || c > '9' || feature > 10000) {
                break;
            }
            feature = feature * 10 + (c - '0');
        }
        return feature;
    }
    return 0;
}

ChildProcess jvmProcess(ChildProcess process) {
    for (const char* name :
         {"OSTREL_DEBUG", "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "CLASSPATH"}) {
        process.unsetEnv(name);
    }
    // The sanitizer reads its options from left to right and a later one wins, so detect_leaks=0
    // goes last: "a=1" becomes "a=1:detect_leaks=0".
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    process.env("ASAN_OPTIONS",
                std::string(asanOptions && *asanOptions ? asanOptions + std::string(":") : "") +
                    "detect_leaks=0");
    return process;
}

} // namespace testing_support
