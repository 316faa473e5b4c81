/*
 * Starts a bundle's launcher once with extra JVM options and tells beforehand whether its binaries
 * fit this machine. The setters only store values; process() turns them into a Process, for
 * commandLine() as well as for run(). The JVM options take another way: run() writes them into the
 * bundle's configuration file, starts the launcher and puts the old text back. outputOf joins what
 * the run printed into one text for a message.
 */
#include "checks/TrialStart.h"

#include <fstream>
#include <stdexcept>

#include "BundleLayout.h"
#include "SysInfo.h"
#include "cli/FileText.h"
#include "config/CfgText.h"
#include "formats/BinaryHeader.h"

namespace tool::checks {

namespace {

BinaryHeader headerOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? readBinaryHeader(in) : BinaryHeader();
}

bool isElf(const BinaryHeader& header) {
    return header.format == BinaryHeader::Format::Elf;
}

} // namespace

TrialStart::TrialStart(std::string bundleRoot, std::string name)
    : bundleRoot(std::move(bundleRoot)), name(std::move(name)) {}

TrialStart& TrialStart::javaOptions(std::vector<std::string> more) {
    options = std::move(more);
    return *this;
}

TrialStart& TrialStart::args(std::vector<std::string> more) {
    arguments = std::move(more);
    return *this;
}

TrialStart& TrialStart::timeout(int seconds) {
    timeoutSeconds = seconds;
    return *this;
}

TrialStart& TrialStart::terminateAfter(int seconds) {
    terminateSeconds = seconds;
    return *this;
}

TrialStart& TrialStart::cwd(std::string dir) {
    directory = std::move(dir);
    return *this;
}

TrialStart& TrialStart::keepOutput(std::size_t bytes) {
    keptBytes = bytes;
    return *this;
}

// The JVM options are not among these arguments, so the command line shown for progress does not
// contain them.
Process TrialStart::process() const {
    Process launcher(bundleRoot + "/" + BundleLayout::macosDir + "/" + name);
    launcher.args(arguments).timeout(timeoutSeconds).terminateAfter(terminateSeconds);
    if (!directory.empty()) {
        launcher.cwd(directory);
    }
    // 0 means not set and leaves the runner's default in place.
    if (keptBytes != 0) {
        launcher.keepOutput(keptBytes);
    }
    // The start is the bundle's users' start, not one with the options of this shell.
    for (const char* variable :
         {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "CLASSPATH", "OSTREL_DEBUG"}) {
        launcher.unsetEnv(variable);
    }
    return launcher;
}

std::string TrialStart::commandLine() const {
    return process().commandLine();
}

// The configuration file is changed in place during the run, so runs on the same bundle must not
// overlap: the second would read the first one's options as part of the original text.
ProcessResult TrialStart::run() const {
    const std::string cfg = bundleRoot + "/" + BundleLayout::appDir + "/" + name + ".cfg";
    const std::string original = fileText::read(cfg);
    fileText::write(cfg, cfgText::insertJavaOptions(original, options));
    ProcessResult result;
    try {
        result = process().run();
    } catch (...) {
        // An exception from the run must not leave the added options behind, so the text is
        // restored before the exception goes on.
        fileText::write(cfg, original);
        throw;
    }
    fileText::write(cfg, original);
    return result;
}

std::string whyNotStartableHere(const std::string& launcher, const std::string& library) {
    BinaryHeader host;
    try {
        // The running tool's own binary stands for the machine: its format and architecture
        // evidently run here.
        host = headerOf(SysInfo::getProcessModulePath());
    } catch (const std::exception&) {
        // Without a header to compare with, "" is returned, so "" means that no obstacle was
        // found.
        return std::string();
    }
    if (host.format == BinaryHeader::Format::Unknown || host.slices.empty()) {
        return std::string(); // nothing to compare with: the start tells
    }
    const std::string here = std::string(isElf(host) ? "ELF" : "Mach-O") + " files for " +
                             host.slices.front().architecture;
    for (const auto& file :
         {std::make_pair(launcher, "launcher"), std::make_pair(library, "runtime library")}) {
        const BinaryHeader header = headerOf(file.first);
        if (header.format == BinaryHeader::Format::Unknown) {
            return std::string("its ") + file.second + " is " + header.describe();
        }
        // The format must match and one of the file's slices must be for the host's architecture,
        // so a universal binary passes if it contains it. The launcher is tested first and is the
        // one named when both fail.
        if (isElf(header) != isElf(host) || !header.find(host.slices.front().architecture)) {
            return std::string("its ") + file.second + " is " + header.describe() +
                   ", and this machine runs " + here;
        }
    }
    return std::string();
}

std::string outputOf(const ProcessResult& result) {
    std::string output = result.outForMessage();
    const std::string err = result.errForMessage();
    // A line break is added only between two non-empty parts: "a" and "b" give "a\nb", not "ab".
    if (!output.empty() && output.back() != '\n' && !err.empty()) {
        output += '\n';
    }
    output += err;
    // Output of nothing but line breaks ends up empty here and is reported as "(no output)".
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output.empty() ? "(no output)" : output;
}

} // namespace tool::checks
