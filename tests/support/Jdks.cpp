/*
 * Lists the JDKs on this machine, starting from a default home that javacHome() takes from
 * JAVA_HOME or PATH. The directories beside that home follow in the order of their resolved paths,
 * without repeats. Without a default home the list is empty, since there is then no place to look
 * for neighbours. Nothing is cached: each call searches the file system again.
 */
#include "Jdks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// The release file only has to exist here. One without a JAVA_VERSION line still makes a JDK, with
// feature 0.
bool isJdk(const fs::path& home) {
    std::error_code error;
    const fs::path javac = home / "bin/javac";
    return fs::is_regular_file(home / "release", error) && fs::is_regular_file(javac, error) &&
           ::access(javac.c_str(), X_OK) == 0;
}

// The key includes the opening quote, so the rest starts with the number, and atoi() stops at the
// first character that is no digit: "17.0.15" gives 17, and "1.8.0_392" loses its "1." and gives
// 8.
int featureOf(const fs::path& home) {
    std::ifstream file(home / "release");
    std::string line;
    while (std::getline(file, line)) {
        const std::string key = "JAVA_VERSION=\"";
        if (line.compare(0, key.size(), key) == 0) {
            std::string version = line.substr(key.size());
            if (version.compare(0, 2, "1.") == 0) {
                version = version.substr(2);
            }
            return std::atoi(version.c_str());
        }
    }
    return 0;
}

fs::path javacHome() {
    const char* javaHome = std::getenv("JAVA_HOME");
    std::error_code error;
    if (javaHome && *javaHome && isJdk(javaHome)) {
        return fs::canonical(javaHome, error);
    }
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (;;) {
        const std::string::size_type colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        const fs::path javac = fs::path(dir.empty() ? "." : dir) / "javac";
        if (fs::is_regular_file(javac, error) && ::access(javac.c_str(), X_OK) == 0) {
            // A javac that resolves to a place outside a JDK is passed over, and the search goes
            // on with the next PATH entry.
            const fs::path home = fs::canonical(javac, error).parent_path().parent_path();
            if (!error && isJdk(home)) {
                return home;
            }
        }
        if (colon == std::string::npos) {
            return fs::path();
        }
        rest = rest.substr(colon + 1);
    }
}

} // namespace

std::vector<Jdk> installedJdks() {
    std::vector<Jdk> jdks;
    const fs::path first = javacHome();
    if (first.empty()) {
        return jdks;
    }
    jdks.push_back({first.string(), featureOf(first)});
    std::vector<fs::path> siblings;
    std::error_code error;
    for (fs::directory_iterator it(first.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const fs::path home = fs::canonical(it->path(), error);
        if (!error && isJdk(home)) {
            siblings.push_back(home);
        }
        // Forgets a failure that concerns one entry, such as a dangling link, which must not end
        // the loop.
        error.clear();
    }
    std::sort(siblings.begin(), siblings.end());
    for (const fs::path& home : siblings) {
        // The default home is among its own neighbours, and a link beside it can lead to a home
        // already listed.
        const bool known = std::any_of(jdks.begin(), jdks.end(),
                                       [&](const Jdk& jdk) { return jdk.home == home.string(); });
        if (!known) {
            jdks.push_back({home.string(), featureOf(home)});
        }
    }
    return jdks;
}

std::string defaultJdk() {
    const fs::path home = javacHome();
    return home.string();
}

// The default JDK comes first in the list, so it wins over others of the same release.
Jdk jdkOfFeature(int feature) {
    for (const Jdk& jdk : installedJdks()) {
        if (jdk.feature == feature) {
            return jdk;
        }
    }
    return Jdk();
}

} // namespace testing_support
