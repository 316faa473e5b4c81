#include "runtime/RuntimeImage.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "cli/FileTree.h"
#include "cli/Process.h"
#include "formats/Sha256.h"
#include "runtime/JvmTool.h"
#include "runtime/RuntimeCache.h"
#include "tstrings.h"

#ifndef OSTREL_VERSION
#error "OSTREL_VERSION: the project's version, set by the build"
#endif

namespace fs = std::filesystem;

namespace tool {

namespace {

/// Changed whenever the way a runtime is linked changes within one version of the tool, so that
/// no runtime linked the old way is taken from the cache.
const char* const linkingRecipe = "2";

void linkLibrary(const std::string& target, const std::string& link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error) {
        throw std::runtime_error("cannot link " + link + " to " + target + ": " + error.message());
    }
}

/// "java.base,java.sql" and " and the application's modules app" for progress lines.
std::string modulesText(const RuntimeImage& image) {
    std::string text = tstrings::join(image.modules.begin(), image.modules.end(), ",");
    if (!image.appModules.empty()) {
        text += " and the application's modules " + join(image.appModules, ',');
    }
    return text;
}

/// The SHA-256 of a module file, or of an exploded module's files with their paths.
std::string contentDigest(const std::string& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        return sha256OfFile(path);
    }
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(path, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored)) {
            files.push_back(it->path());
        }
    }
    if (error) {
        throw std::runtime_error("cannot read " + path + ": " + error.message());
    }
    std::sort(files.begin(), files.end());
    std::string listing;
    for (const fs::path& file : files) {
        listing +=
            file.lexically_relative(path).string() + "\t" + sha256OfFile(file.string()) + "\n";
    }
    return sha256Of(listing);
}

/// The image's java makes the archive that jlink's --generate-cds-archive would, one at a time:
/// an image that runs with compressed object pointers only needs no second one.
void makeArchive(const std::string& home, bool uncompressedOops) {
    Process java = jvmTool(home + "/bin/java", "java");
    if (uncompressedOops) {
        java.arg("-XX:-UseCompressedOops");
    }
    java.arg("-Xshare:dump").timeout(600);
    java.runChecked(std::string("making the runtime's class-data archive") +
                    (uncompressedOops ? " for uncompressed object pointers" : "") +
                    " (java -Xshare:dump)");
}

void link(const RuntimeImage& image, const std::string& home, std::ostream& progress) {
    progress << "linking a runtime of " << modulesText(image) << " with jlink\n";
    Process jlink = jvmTool(image.jdk.tool("jlink"), "jlink");
    jlink.args(jlinkArguments(image, home)).timeout(1200);
    jlink.runChecked("jlink");
    // Without an archive a reduced runtime starts slower than the JDK it came from.
    if (image.jdk.feature >= 17) {
        makeArchive(home, false);
        if (image.uncompressedOopsArchive) {
            makeArchive(home, true);
        }
    }
}

} // namespace

std::vector<std::string> jlinkArguments(const RuntimeImage& image, const std::string& output) {
    std::vector<std::string> modules(image.modules.begin(), image.modules.end());
    modules.insert(modules.end(), image.appModules.begin(), image.appModules.end());
    std::vector<std::string> arguments;
    if (!image.appModuleFiles.empty()) {
        // The JDK's own modules come from its jmods or its run-time image, as without one.
        arguments = {"--module-path", join(image.appModuleFiles, ':')};
    }
    for (const std::string& argument :
         {std::string("--add-modules"), join(modules, ','), std::string("--strip-debug"),
          std::string("--no-header-files"), std::string("--no-man-pages")}) {
        arguments.push_back(argument);
    }
    if (image.compress) {
        // Release 21 named the levels by their method; 17's "2" is ZIP as well.
        arguments.push_back(image.jdk.feature >= 21 ? "--compress=zip-6" : "--compress=2");
    }
    arguments.push_back("--output");
    arguments.push_back(output);
    return arguments;
}

std::string cacheKeyOf(const RuntimeImage& image) {
    std::string text = std::string("ostrel ") + OSTREL_VERSION + " linking " + linkingRecipe +
                       "\n" + jdkIdentity(image.jdk) + "\njlink";
    // The output's path is no part of the bytes; the module files' contents are.
    RuntimeImage linked = image;
    linked.appModuleFiles.clear();
    for (const std::string& argument : jlinkArguments(linked, "OUTPUT")) {
        text += " " + argument;
    }
    for (const std::string& file : image.appModuleFiles) {
        text += "\nmodule file " + contentDigest(file);
    }
    if (image.jdk.feature >= 17) {
        text += image.uncompressedOopsArchive ? "\narchives for both kinds of object pointers"
                                              : "\nan archive for compressed object pointers";
    }
    return sha256Of(text).substr(0, 40);
}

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
    std::optional<RuntimeCache> cache;
    std::string key;
    if (!jdk.hasTool("jlink")) {
        progress << "copying the runtime " << jdk.home << "\n";
        fileTree::copy(jdk.home, home);
    } else {
        if (image.cache && !RuntimeCache::userDirectory().empty()) {
            try {
                key = cacheKeyOf(image);
                cache.emplace(RuntimeCache::userDirectory());
            } catch (const std::runtime_error& e) {
                // A module file that cannot be read fails jlink, which names it.
            }
        }
        std::string damage;
        RuntimeCache::Fetch fetched = RuntimeCache::Fetch::Missing;
        if (cache && cache->holds(key)) {
            progress << "copying a runtime of " << modulesText(image) << " from the cache\n";
            fetched = cache->fetch(key, home, &damage);
        }
        if (fetched == RuntimeCache::Fetch::Copied) {
            cache.reset();
        } else {
            if (fetched == RuntimeCache::Fetch::Damaged) {
                progress << "the cache's runtime of " << modulesText(image) << " is damaged ("
                         << damage << "): removed, linking it anew\n";
            }
            link(image, home, progress);
        }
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
    if (cache) {
        // Kept whole: what the bundle's later steps write (signatures) is written into its
        // own copy.
        const std::string problem = cache->store(key, home);
        if (!problem.empty()) {
            progress << "warning: the runtime is not kept in the cache " << cache->directory()
                     << ": " << problem << "\n";
        }
    }
    return *runtime;
}

} // namespace tool
