#ifndef OSTREL_TRIALSTART_H
#define OSTREL_TRIALSTART_H

#include <cstddef>
#include <string>
#include <vector>

#include "cli/Process.h"

namespace tool::checks {

/// One start of a bundle's own launcher, so that the class path, module options and paths are
/// those of a real start, with JVM options added to its configuration for that run only: at the
/// start of the [JavaOptions] block the launcher reads, so that the application's own options,
/// after them, win. The JVM's option variables of the caller's environment (JAVA_TOOL_OPTIONS
/// and the like), CLASSPATH and OSTREL_DEBUG are not passed on.
class TrialStart {
public:
    /// The bundle NAME.app at bundleRoot, started as Contents/MacOS/NAME.
    TrialStart(std::string bundleRoot, std::string name);

    TrialStart& javaOptions(std::vector<std::string> options);
    TrialStart& args(std::vector<std::string> arguments);
    /// Killed, with all it started, after this many seconds.
    TrialStart& timeout(int seconds);
    /// Sent SIGTERM, as when a user quits it, after this many seconds (0: never).
    TrialStart& terminateAfter(int seconds);
    TrialStart& cwd(std::string directory);
    /// Each output stream keeps its last bytes, this many (the runner's default otherwise).
    TrialStart& keepOutput(std::size_t bytes);

    /// The launcher and its arguments, for progress lines.
    std::string commandLine() const;

    /// Writes the options into the configuration, runs the launcher and writes the
    /// configuration back as it was, whatever the run did. Throws std::runtime_error when the
    /// configuration cannot be read or written.
    ProcessResult run() const;

private:
    Process process() const;

    std::string bundleRoot;
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> arguments;
    int timeoutSeconds = 120;
    int terminateSeconds = 0;
    std::string directory;
    std::size_t keptBytes = 0;
};

/// Why the launcher or the runtime library at these paths cannot run on this machine ("its
/// launcher is a Mach-O executable for arm64, and this machine runs ELF files for x86-64"), from
/// their headers and the running tool's own; "" when both can.
std::string whyNotStartableHere(const std::string& launcher, const std::string& library);

/// The output of a run for a message: standard output, then standard error, each after the note
/// of what was cut from it, without the last line break; "(no output)" when there is none.
std::string outputOf(const ProcessResult& result);

} // namespace tool::checks

#endif
