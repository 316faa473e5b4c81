#include "Jdks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "StartupCache.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

bool isExecutable(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

/// The JDK at home, or one with feature -1 when home holds none.
Jdk jdkAt(const fs::path& home) {
    std::ifstream release(home / "release");
    if (!release || !isExecutable(home / "bin/javac")) {
        return {"", -1};
    }
    std::ostringstream text;
    text << release.rdbuf();
    std::error_code ec;
    return {fs::canonical(home, ec).string(), tool::startupCache::featureRelease(text.str())};
}

} // namespace

std::vector<Jdk> installedJdks() {
    std::vector<fs::path> starts;
    const char* javaHome = std::getenv("JAVA_HOME");
    if (javaHome && *javaHome) {
        starts.push_back(javaHome);
    }
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path javac = fs::path(dir.empty() ? "." : dir) / "javac";
        if (isExecutable(javac)) {
            std::error_code ec;
            starts.push_back(fs::canonical(javac, ec).parent_path().parent_path());
            break;
        }
    }
    std::vector<Jdk> found;
    auto add = [&found](const fs::path& home) {
        const Jdk jdk = jdkAt(home);
        if (jdk.feature > 0 &&
            std::none_of(found.begin(), found.end(),
                         [&](const Jdk& known) { return known.home == jdk.home; })) {
            found.push_back(jdk);
        }
    };
    for (const fs::path& start : starts) {
        add(start);
    }
    for (const fs::path& start : starts) {
        std::error_code ec;
        std::vector<fs::path> siblings;
        for (fs::directory_iterator it(start.parent_path(), ec), end; !ec && it != end;
             it.increment(ec)) {
            siblings.push_back(it->path());
        }
        std::sort(siblings.begin(), siblings.end());
        for (const fs::path& sibling : siblings) {
            add(sibling);
        }
    }
    return found;
}

Jdk findJdk(int lowest, int highest) {
    for (const Jdk& jdk : installedJdks()) {
        if (jdk.feature >= lowest && jdk.feature <= highest) {
            return jdk;
        }
    }
    return {"", -1};
}

} // namespace testing_support
