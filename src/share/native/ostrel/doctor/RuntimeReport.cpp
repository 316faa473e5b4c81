/*
 * Reports on the Java runtime that the launcher would use, taking the directory, the candidate
 * paths and the choice among them from AppLauncher, so that the answers match a real start. The
 * choice is stored in the Diagnosis first, because the check of each candidate reads it to weigh
 * its findings. The directory is then examined, and after it the candidates in order up to the
 * chosen one, whose binary header is compared with the launcher's own: first the format, then the
 * architectures. Findings about the directory carry the line of app.runtime when it was set there.
 */
#include "doctor/RuntimeReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AppLauncher.h"
#include "BundleLayout.h"
#include "FileUtils.h"
#include "cli/Quoted.h"
#include "config/CfgVocabulary.h"
#include "doctor/Diagnosis.h"
#include "formats/BinaryHeader.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

// Gives a default BinaryHeader for whatever is no regular file or cannot be opened. The type is
// tested first because opening a FIFO would wait for a writer; links are followed.
BinaryHeader headerOf(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return BinaryHeader();
    }
    std::ifstream in(path, std::ios::binary);
    return in ? readBinaryHeader(in) : BinaryHeader();
}

/// "an ELF executable for x86-64": the launcher as what it is, whatever its ELF type says
/// (a position-independent executable has the type of a shared library).
std::string executableOf(const BinaryHeader& header) {
    // The default case would also take an Unknown format, so callers must rule that out first, as
    // checkCandidate does.
    switch (header.format) {
    case BinaryHeader::Format::Elf: return "an ELF executable for " + header.architectures();
    case BinaryHeader::Format::MachO: return "a Mach-O executable for " + header.architectures();
    default: return "a universal Mach-O executable for " + header.architectures();
    }
}

/// What is at one candidate path of the runtime library; for the chosen one, whether the
/// launcher can load it.
void checkCandidate(const std::string& path, bool chosen, const BinaryHeader& launcherHeader,
                    Diagnosis& d) {
    // Looks at the link itself, without following it; fs::status further down follows it to what
    // the launcher would load.
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    // A candidate passed over is taken to be absent or a link to nothing, so whether it is a link
    // settles which finding it gets.
    if (!chosen) {
        if (fs::is_symlink(link)) {
            const std::string target = fs::read_symlink(path, ec).string();
            // With a later candidate chosen the launcher still has a library, so the dangling link
            // is only a warning; with none it helps explain the failure.
            d.add(d.jvmLibrary ? Severity::Warning : Severity::Error,
                  "runtime library candidate " + path + " is a dangling link to " + quoted(target));
        } else {
            d.add(Severity::Note, "runtime library candidate " + path + " is missing");
        }
        return;
    }
    // Follows links, so a link to a directory is caught here too.
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        d.add(Severity::Error, "runtime library " + path +
                                   " is a directory: the launcher chooses it and cannot load it");
        return;
    }
    // A FIFO, a device or a socket.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        d.add(Severity::Error, "runtime library " + path +
                                   " is not a regular file: the launcher may wait for ever "
                                   "loading it");
        return;
    }
    // Opened only to learn whether it can be read, and for errno to say why not. This has to come
    // after the test for special files, as opening a FIFO could block here as well.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        d.add(Severity::Error,
              "runtime library " + path + " cannot be read: " + std::strerror(errno));
        return;
    }
    std::fclose(file);
    const BinaryHeader header = headerOf(path);
    if (header.format == BinaryHeader::Format::Unknown) {
        d.add(Severity::Error, "runtime library " + path + " is not a shared library (" +
                                   header.describe() + "): the launcher cannot load it");
        return;
    }
    if (header.truncated) {
        d.add(Severity::Error, "runtime library " + path + " is " + header.describe() +
                                   ": the launcher cannot load it");
        return;
    }
    const auto isElf = [](const BinaryHeader& h) { return h.format == BinaryHeader::Format::Elf; };
    // Only ELF against Mach-O counts here, so a universal Mach-O matches a plain one. An
    // unrecognised launcher is left out, as reportRuntime warns of it separately.
    if (launcherHeader.format != BinaryHeader::Format::Unknown &&
        isElf(header) != isElf(launcherHeader)) {
        d.add(Severity::Error, "runtime library " + path + " is " + header.describe() +
                                   ", but the launcher is " + executableOf(launcherHeader) +
                                   ": the launcher cannot load it");
        return;
    }
    // loadable needs a shared library for at least one of the launcher's architectures, complete a
    // slice for each. A launcher for x86-64 and arm64 with a library for arm64 alone is loadable
    // but not complete, which gives the warning below.
    bool loadable = false;
    bool complete = true;
    for (const BinaryHeader::Slice& own : launcherHeader.slices) {
        const BinaryHeader::Slice* slice = header.find(own.architecture);
        loadable = loadable || (slice && slice->kind == BinaryHeader::Kind::SharedLibrary);
        complete = complete && slice;
    }
    const std::string described = header.describe();
    // Must come first: without launcher slices the loop leaves loadable false, which would be
    // reported as an error with nothing to compare against.
    if (launcherHeader.slices.empty()) {
        d.add(Severity::Note, "runtime library " + path + ": " + described);
    } else if (!loadable) {
        // Tells the two reasons apart: a library for other architectures only, or a file, such as
        // an executable, with no library in it at all.
        bool anyLibrary = false;
        for (const BinaryHeader::Slice& slice : header.slices) {
            anyLibrary = anyLibrary || slice.kind == BinaryHeader::Kind::SharedLibrary;
        }
        d.add(Severity::Error,
              "runtime library " + path + " is " + described + ", " +
                  (anyLibrary ? "but the launcher is for " + launcherHeader.architectures() +
                                    ": the launcher cannot load a library of another "
                                    "architecture"
                              : "not a shared library: the launcher cannot load it"));
    } else if (!complete) {
        d.add(Severity::Warning, "runtime library " + path + " is " + described +
                                     ", but the launcher also runs as " +
                                     launcherHeader.architectures() +
                                     ": on a Mac of another architecture the start fails");
    } else {
        d.add(Severity::Note, "runtime library " + path + ": " + described);
    }
}

} // namespace

void reportRuntime(const AppLauncher& appLauncher, const CfgFile& cfg, const CfgReport& report,
                   Diagnosis& d) {
    const AppLauncher::RuntimeChoice choice = appLauncher.getRuntimeChoice(cfg);
    const std::string& dir = choice.runtimeDir;
    d.runtimeDir = dir;
    // A default directory comes from no line of the configuration, so its findings carry none.
    const std::optional<std::int64_t> line =
        choice.fromCfgFile ? report.lastLineOf(SectionName::Application, PropertyName::runtime)
                           : std::nullopt;
    d.add(Severity::Note,
          "runtime directory " + dir +
              (choice.fromCfgFile ? ": from app.runtime"
                                  : ": the default, as [Application] has no app.runtime"),
          line);

    // An empty result means no candidate will do; jvmLibrary then stays unset, which makes
    // dangling links errors in checkCandidate.
    const std::string chosen = AppLauncher::chooseJvmLib(choice.jvmLibPaths);
    if (!chosen.empty()) {
        d.jvmLibrary = chosen;
    }
    std::error_code ec;
    // A missing directory does not end the checks: the candidates below are still gone through.
    if (!fs::is_directory(dir, ec)) {
        d.add(Severity::Error, "runtime directory " + dir + " does not exist", line);
    } else {
        // Either library directly under lib/ marks a Java home, unless the directory also holds
        // the expected home inside it. One hit is enough, hence the break.
        for (const char* home : {"lib/libjli.dylib", "lib/libjli.so"}) {
            if (FileUtils::isFileExists(FileUtils::combinePath(dir, home)) &&
                !FileUtils::isFileExists(
                    FileUtils::combinePath(dir, BundleLayout::runtimeHomeDir))) {
                const std::string suffix = std::string("/") + BundleLayout::runtimeHomeDir;
                // The slash must go before the endings are compared. With runtimeHomeDir as
                // Contents/Home, /jdk/Contents/Home/ becomes 18 characters, the 14 of the suffix
                // are cut, and the advice is app.runtime=/jdk. The strict size test keeps that
                // value from being empty.
                const std::string clean = FileUtils::removeTrailingSlash(dir);
                std::string fix;
                if (!choice.fromCfgFile) {
                    fix = "its files belong in " +
                          FileUtils::combinePath(dir, BundleLayout::runtimeHomeDir);
                } else if (clean.size() > suffix.size() &&
                           clean.compare(clean.size() - suffix.size(), suffix.size(), suffix) ==
                               0) {
                    fix = "write app.runtime=" + clean.substr(0, clean.size() - suffix.size());
                } else {
                    fix = "app.runtime must name the directory that holds Contents/Home";
                }
                d.add(Severity::Error,
                      "runtime directory " + dir + " is a Java home itself (it holds " + home +
                          ", not Contents/Home): " + fix,
                      line);
                break;
            }
        }
    }
    const BinaryHeader launcherHeader = headerOf(d.launcher);
    if (launcherHeader.format == BinaryHeader::Format::Unknown) {
        d.add(Severity::Warning, "the launcher is neither an ELF nor a Mach-O executable");
    }
    // Candidates after the chosen one do not matter to the start and are not reported. When none
    // was chosen, the whole list is gone through.
    for (const std::string& path : choice.jvmLibPaths) {
        checkCandidate(path, path == chosen, launcherHeader, d);
        if (path == chosen) {
            break;
        }
    }
    if (chosen.empty()) {
        d.add(Severity::Error,
              "no runtime library: the launcher fails with \"Failed to find "
              "JVM in \"" +
                  dir + "\" directory.\"",
              line);
    }
}

} // namespace tool
