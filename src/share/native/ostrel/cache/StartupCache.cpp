#include "cache/StartupCache.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "BundleLayout.h"
#include "cache/CacheRecord.h"
#include "cache/TrainingDisplay.h"
#include "checks/LackedModules.h"
#include "checks/TrialStart.h"
#include "cli/Command.h"
#include "cli/FileText.h"
#include "cli/Process.h"
#include "config/CfgText.h"
#include "formats/Jimage.h"
#include "runtime/JavaRuntime.h"

namespace fs = std::filesystem;

namespace tool {

namespace startupCache {

namespace {

using BundleLayout::runtimeHome;
/// The runtime's default class-data archive, which a dynamic archive is made on top of.
constexpr const char* defaultArchive = "lib/server/classes.jsa";

void removeIfThere(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

fs::path damagedCopyOf(const fs::path& archive) {
    return archive.string() + ".damaged";
}

/// Where the training run logs the exceptions it throws, and where the log goes when the JVM
/// moves it aside: when it grows past 8 MiB, or when the JVM that assembles an ahead-of-time
/// cache opens the same log after the run.
fs::path exceptionLogOf(const fs::path& cache) {
    return cache.string() + ".exceptions";
}
fs::path exceptionLogBefore(const fs::path& cache) {
    return exceptionLogOf(cache).string() + ".0";
}

/// The modules of the JDK that the runtime at home lacks and whose classes the training run
/// did not find, from its output and its log of exceptions; none without the JDK's modules or
/// an image whose modules can be read.
std::vector<checks::LackedModule> lackedModulesOf(const Training& training, const fs::path& home,
                                                  const ProcessResult& result,
                                                  const fs::path& cache) {
    const Jimage image = Jimage::read((home / "lib/modules").string());
    if (!training.jdkModules || !image.known) {
        return {};
    }
    checks::LackedModules lacked(*training.jdkModules,
                                 std::set<std::string>(image.modules.begin(), image.modules.end()));
    lacked.readOutput(result.out);
    lacked.readOutput(result.err);
    // The JVM moves the log aside when it is full: at most twice its size, read in order.
    for (const fs::path& log : {exceptionLogBefore(cache), exceptionLogOf(cache)}) {
        std::error_code error;
        if (fs::file_size(log, error) > (64u << 20) || error) {
            continue;
        }
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            lacked.readLogLine(line);
        }
    }
    return lacked.found();
}

/// The option that names an archive of the runtime (relative to its home) as the base of the
/// dynamic archive file in Contents/app.
std::string baseAndTop(const std::string& archive, const std::string& file) {
    return "-XX:SharedArchiveFile=$ROOTDIR/" + std::string(runtimeHome) + "/" + archive +
           ":$APPDIR/" + file;
}

/// The runtime's archive that the training run's log says it opened first: its path relative
/// to home when it lies in lib/server there, else "". The runtime picks the archive from the
/// options (classes_nocoops.jsa for a heap above 32 GB or ZGC), and a dynamic archive fits
/// only the base it was made on.
std::string baseArchiveOf(const std::string& log, const fs::path& home) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::string::size_type opened = line.find("Opened ");
        const std::string::size_type slash = line.find('/', opened);
        if (opened == std::string::npos || slash == std::string::npos) {
            continue;
        }
        std::string path = line.substr(slash);
        while (!path.empty() && (path.back() == '.' || path.back() == '\r')) {
            path.pop_back();
        }
        const fs::path archive = fs::path(path).lexically_normal();
        if (archive.parent_path() == (home / "lib/server").lexically_normal()) {
            return "lib/server/" + archive.filename().string();
        }
        return "";
    }
    return "";
}

/// Where a runtime that crashes on a damaged copy writes its report, else the working directory.
fs::path crashReportOf(const fs::path& archive) {
    return archive.string() + ".crash";
}

/// Throws unless the runtime at home starts as if there were no dynamic archive when the
/// archive is cut short, has its header overwritten or is missing. Release 17, for one, stops
/// with an error for the second and crashes with a bus error for the first, as it maps the
/// archive before it checks its size: a configuration that names such an archive can make a
/// start fail.
void checkDamageIsIgnored(const fs::path& home, const std::string& base, const fs::path& archive) {
    const fs::path java = home / "bin/java";
    if (findProgram(java.string(), "").empty()) {
        throw std::runtime_error("cannot check how the runtime takes a damaged class-data "
                                 "archive: it has no bin/java");
    }
    const std::string good = fileText::read(archive.string());
    const std::size_t header = std::min<std::size_t>(4096, good.size());
    const struct {
        const char* damage;
        std::string bytes;
    } copies[] = {
        {"cut short", good.substr(0, good.size() / 2)},
        {"with its header overwritten", std::string(header, 'x') + good.substr(header)},
        {"missing", ""},
    };
    const fs::path copy = damagedCopyOf(archive);
    const fs::path crashReport = crashReportOf(archive);
    for (const auto& damaged : copies) {
        removeIfThere(copy);
        if (!damaged.bytes.empty()) {
            fileText::write(copy.string(), damaged.bytes);
        }
        const ProcessResult result =
            Process(java.string())
                .unsetEnv("JAVA_TOOL_OPTIONS")
                .unsetEnv("_JAVA_OPTIONS")
                .unsetEnv("JDK_JAVA_OPTIONS")
                .args({"-XX:SharedArchiveFile=" + (home / base).string() + ":" + copy.string(),
                       "-Xlog:cds*=off", "-XX:ErrorFile=" + crashReport.string(),
                       "-XX:-CreateCoredumpOnCrash", "-version"})
                .timeout(60)
                .run();
        removeIfThere(copy);
        removeIfThere(crashReport);
        if (!result.succeeded() || !result.out.empty()) {
            throw std::runtime_error(
                "no start-up cache made: with a copy of its class-data archive " +
                std::string(damaged.damage) + ", this runtime does not start normally (" +
                (result.succeeded() ? "it prints on standard output" : result.status()) +
                "), and a damaged cache must never stop a start; runtime release 25 and "
                "later make a cache that they can do without");
        }
    }
}

/// What a start that could not use the cache says about it: the runtime's first error line
/// that gives a reason (not the one that asks for more logging), else its first lines.
std::string reasonOf(const ProcessResult& result) {
    std::istringstream lines(result.out + "\n" + result.err);
    std::string first;
    std::string plain;
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        // "[0.048s][error  ][aot] ...": the level is padded.
        const std::string::size_type error = line.find("[error");
        if (error != std::string::npos) {
            const std::string::size_type text = line.find("] ", error);
            const std::string reason = text == std::string::npos ? line : line.substr(text + 2);
            if (reason.find("Run with -Xlog") == std::string::npos &&
                reason.find("Unable to map shared spaces") == std::string::npos &&
                reason != "unrecoverable error") {
                return reason;
            }
            first = first.empty() ? reason : first;
        } else if (!line.empty() && line[0] != '[') {
            plain += (plain.empty() ? "" : ": ") + line;
        }
    }
    return !first.empty() ? first : !plain.empty() ? plain : result.status();
}

/// Starts the bundle with the JVM told to fail when it cannot use the cache, once where it was
/// made and once after a move to another directory (a rename, as a user moves a bundle: the
/// files keep their times), and checks that the main class came from the cache. Throws
/// std::runtime_error with the reason, one line, when either start does not use it: such a
/// cache makes every start slower than none.
void proveUsable(const Plan& cache, const std::string& cacheOption, const fs::path& root,
                 const std::string& name, const std::string& mainClass) {
    const std::string required = cache.kind == Kind::AotCache ? "-XX:AOTMode=on" : "-Xshare:on";
    const std::string source = cache.kind == Kind::AotCache ? "source: shared objects file"
                                                            : "source: shared objects file (top)";
    const fs::path moved = root.parent_path() / ("." + root.filename().string() + ".moved") /
                           "elsewhere" / root.filename();
    const auto start = [&](const fs::path& where, const std::string& place) {
        const ProcessResult result =
            checks::TrialStart(where.string(), name)
                .javaOptions({cacheOption, required, "-Xlog:class+load=info", "--dry-run"})
                .cwd("/")
                .timeout(120)
                // A line for every class loaded: the main class's is searched for in all of them.
                .keepOutput(16 << 20)
                .run();
        std::string why;
        if (!result.succeeded()) {
            why = reasonOf(result);
        } else if (!mainClass.empty() && result.out.find("[class,load] " + mainClass + " " +
                                                         source) == std::string::npos) {
            why = "its main class " + mainClass + " was not loaded from it";
        }
        if (!why.empty()) {
            throw std::runtime_error("the start-up cache cannot be used " + place + ": " + why +
                                     "; with it, every start would be slower than without "
                                     "one: leave out --startup-cache");
        }
    };
    start(root, "where it was made");
    std::error_code error;
    fs::create_directories(moved.parent_path(), error);
    if (error || fs::exists(moved, error)) {
        throw std::runtime_error("cannot move the bundle to " + moved.string() +
                                 " to try its start-up cache there");
    }
    fs::rename(root, moved, error);
    if (error) {
        throw std::runtime_error("cannot move the bundle to " + moved.string() +
                                 " to try its start-up cache there: " + error.message());
    }
    const auto back = [&] {
        std::error_code ignored;
        fs::rename(moved, root, ignored);
        fs::remove_all(moved.parent_path().parent_path(), ignored);
        if (ignored || !fs::exists(root)) {
            throw std::runtime_error("cannot move the bundle back from " + moved.string());
        }
    };
    try {
        start(moved, "after the bundle is moved");
    } catch (...) {
        back();
        throw;
    }
    back();
}

/// The first line of the report of an exception that no code caught, as the JVM prints it on
/// standard error ("Exception in thread "main" java.lang..."), cut to 300 bytes; "" when there
/// is none.
std::string uncaughtException(const ProcessResult& result) {
    for (const std::string* stream : {&result.err, &result.out}) {
        std::istringstream lines(*stream);
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, 20, "Exception in thread ") != 0) {
                continue;
            }
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
                line.pop_back();
            }
            for (char& c : line) {
                c = static_cast<unsigned char>(c) < 0x20 ? '?' : c;
            }
            return line.size() > 300 ? line.substr(0, 300) + "..." : line;
        }
    }
    return std::string();
}

} // namespace

void requireDisplay(const std::vector<std::string>& javaOptions) {
    const std::string headless = "-Djava.awt.headless=";
    for (auto option = javaOptions.rbegin(); option != javaOptions.rend(); ++option) {
        if (option->compare(0, headless.size(), headless) == 0) {
            if (option->substr(headless.size()) == "true") {
                return; // the last one counts
            }
            break;
        }
    }
    const std::string missing = missingDisplay();
    if (!missing.empty()) {
        throw UsageError("--startup-cache: the application uses java.desktop, and its training "
                         "run could show no window here: " +
                         missing +
                         "; run ostrel under a virtual display (xvfb-run -a ostrel bundle ...), "
                         "or give --java-option -Djava.awt.headless=true if it opens none");
    }
}

Plan plan(int feature, const std::string& name) {
    if (feature >= 25) {
        const std::string file = name + ".aot";
        // When the cache cannot be used the runtime says so on standard output under the tags
        // aot and cds (both, depending on the failure); off, it starts without it in silence.
        return {Kind::AotCache,
                file,
                {"-XX:AOTCacheOutput=$APPDIR/" + file, "-Dostrel.training=true"},
                {"-XX:AOTCache=$APPDIR/" + file, "-Xlog:aot*=off,cds*=off"}};
    }
    if (feature >= 20) {
        const std::string file = name + ".jsa";
        // Naming the default archive as the base keeps it in use when the top archive is
        // missing or rejected: with the top archive alone, a missing file takes the default
        // archive away too, and the start is slower than with no option at all.
        return {Kind::DynamicArchive,
                file,
                {"-XX:ArchiveClassesAtExit=$APPDIR/" + file, "-Dostrel.training=true",
                 "-Xlog:cds=info:file=$APPDIR/" + file + ".log"},
                {baseAndTop(defaultArchive, file), "-Xlog:cds*=off"}};
    }
    if (feature >= 13) {
        throw std::runtime_error(
            "runtime release " + std::to_string(feature) +
            " matches a class-data archive by the bundle's absolute path, and the bundle is "
            "built beside its destination: an archive made there would fit nowhere; a start-up "
            "cache needs runtime release 20 or later");
    }
    const std::string runtime = feature > 0 ? "runtime release " + std::to_string(feature)
                                            : std::string("a runtime of unknown release");
    throw std::runtime_error(runtime +
                             " cannot make a start-up cache: that needs release 20 or later");
}

std::vector<std::string> fileNames(const Plan& cache) {
    const std::string& file = cache.fileName;
    return {file,
            cacheRecord::recordFileName(file),
            file + ".config",
            file + ".log",
            damagedCopyOf(file).string(),
            crashReportOf(file).string(),
            exceptionLogOf(file).string(),
            exceptionLogBefore(file).string()};
}

void make(const std::string& bundleRoot, const std::string& name, const Training& training,
          std::ostream& err) {
    const std::string release = bundleRoot + "/" + runtimeHome + "/release";
    make(plan(featureRelease(fileText::read(release)), name), bundleRoot, name, training, err);
}

void make(const Plan& cache, const std::string& bundleRoot, const std::string& name,
          const Training& training, std::ostream& err) {
    const fs::path root = fs::absolute(bundleRoot).lexically_normal();
    const fs::path home = root / runtimeHome;
    const fs::path app = root / BundleLayout::appDir;
    if (cache.kind == Kind::DynamicArchive && !fs::is_regular_file(home / defaultArchive)) {
        throw std::runtime_error("the runtime has no default class-data archive (" +
                                 std::string(defaultArchive) +
                                 "), which a dynamic archive is made on top of");
    }

    const fs::path cacheFile = app / cache.fileName;
    const fs::path recordFile = app / cacheRecord::recordFileName(cache.fileName);
    // What the runtime leaves beside an ahead-of-time cache while it makes it.
    const fs::path leftover = app / (cache.fileName + ".config");
    // Where the training run of a dynamic archive logs which base archive it uses.
    const fs::path log = app / (cache.fileName + ".log");
    // The bundle is new: a file of one of these names is the application's, not a cache.
    for (const std::string& name : fileNames(cache)) {
        const fs::path taken = app / name;
        std::error_code error;
        if (fs::exists(fs::symlink_status(taken, error))) {
            throw std::runtime_error("Contents/app/" + taken.filename().string() +
                                     " is an application file, where the start-up cache "
                                     "goes: rename it");
        }
    }

    const std::string cfg = (app / (name + ".cfg")).string();
    const std::string original = fileText::read(cfg);
    std::vector<std::string> trainingOptions = cache.trainingOptions;
    if (training.jdkModules) {
        // Not quoted, as the JVM reads a '"' anywhere in it as a quote: ostrel bundle refuses
        // such a path, and the ':' that would part the option (it parts the class path too).
        trainingOptions.push_back("-Xlog:exceptions=info:file=$APPDIR/" +
                                  exceptionLogOf(cache.fileName).string() +
                                  "::filecount=1,filesize=8m");
    }
    const checks::TrialStart trainingRun = checks::TrialStart(root.string(), name)
                                               .javaOptions(trainingOptions)
                                               .args(training.args)
                                               .timeout(training.timeoutSeconds)
                                               .terminateAfter(training.durationSeconds);
    err << "training the start-up cache"
        << (training.durationSeconds > 0
                ? " (ended after " + std::to_string(training.durationSeconds) + " s)"
                : std::string())
        << ": " << trainingRun.commandLine() << "\n";
    const ProcessResult result = trainingRun.run();
    removeIfThere(leftover);
    const std::vector<checks::LackedModule> lacked =
        lackedModulesOf(training, home, result, cacheFile);
    removeIfThere(exceptionLogOf(cacheFile));
    removeIfThere(exceptionLogBefore(cacheFile));
    std::vector<std::string> options = cache.options;
    std::string base = defaultArchive;
    if (cache.kind == Kind::DynamicArchive) {
        std::ifstream in(log);
        std::ostringstream text;
        text << in.rdbuf();
        in.close();
        removeIfThere(log);
        const std::string opened = baseArchiveOf(text.str(), home);
        if (!opened.empty()) {
            base = opened;
            options.front() = baseAndTop(base, cache.fileName);
        }
    }

    // Ended as asked, the run counts by the cache it wrote: the application's exit status on
    // SIGTERM is its own.
    const bool ended = result.terminated && !result.timedOut;
    std::error_code sizeError;
    const auto size = fs::file_size(cacheFile, sizeError);
    if ((!result.succeeded() && !ended) || sizeError || size == 0) {
        removeIfThere(cacheFile);
        // An application that runs until it is closed never ends its training run itself.
        const std::string what =
            !result.succeeded() && !ended
                ? "failed: " + result.status() +
                      (result.timedOut
                           ? " (the application should exit when it sees "
                             "-Dostrel.training=true; or give a longer --training-timeout, or end "
                             "the run with --training-duration)"
                           : "")
            : ended ? "ended after " + std::to_string(training.durationSeconds) +
                          " s, wrote no cache (" + cacheFile.string() + ")"
                    : "wrote no cache (" + cacheFile.string() + ")";
        std::string lacking;
        for (const checks::LackedModule& module : lacked) {
            lacking += "; it " + module.describe();
        }
        throw std::runtime_error("the training run " + what + lacking + "; its output:\n" +
                                 checks::outputOf(result));
    }
    try {
        if (cache.kind == Kind::DynamicArchive) {
            checkDamageIsIgnored(home, base, cacheFile);
        }
        proveUsable(cache, options.front(), root, name, training.mainClass);
    } catch (...) {
        removeIfThere(cacheFile);
        throw;
    }
    const std::string uncaught = uncaughtException(result);
    if (!uncaught.empty()) {
        err << "warning: the training run printed an uncaught exception, and the cache holds "
               "only what it loaded: "
            << uncaught << "\n";
    }
    for (const checks::LackedModule& module : lacked) {
        err << "warning: the training run " << module.describe() << "\n";
    }
    fileText::write(cfg, cfgText::insertJavaOptions(original, options));
    cacheRecord::write(root.string(), name, cache.fileName);
    err << "start-up cache Contents/app/" << cache.fileName << ": "
        << (size + 512 * 1024) / (1024 * 1024) << " MiB, made from what Contents/app/"
        << recordFile.filename().string() << " records\n";
}

} // namespace startupCache

} // namespace tool
