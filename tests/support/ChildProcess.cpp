#include "ChildProcess.h"

#include <limits>

#include "cli/Process.h"

namespace testing_support {

ChildProcess::ChildProcess(std::string program)
    : program(std::move(program)), argv{this->program}, timeoutSeconds(120) {}

ChildProcess& ChildProcess::args(std::vector<std::string> newArgv) {
    argv = std::move(newArgv);
    return *this;
}

ChildProcess& ChildProcess::env(const std::string& name, const std::string& value) {
    envChanges[name] = value;
    return *this;
}

ChildProcess& ChildProcess::unsetEnv(const std::string& name) {
    envChanges[name] = std::nullopt;
    return *this;
}

ChildProcess& ChildProcess::cwd(std::string directory) {
    workingDirectory = std::move(directory);
    return *this;
}

ChildProcess& ChildProcess::timeout(int seconds) {
    timeoutSeconds = seconds;
    return *this;
}

ProcessResult ChildProcess::run() const {
    // The tool's own runner, so that the tests start children the way the tool does. A bare
    // name means a file in the child's working directory here, never one found through PATH.
    tool::Process process(program.find('/') == std::string::npos ? "./" + program : program);
    if (!argv.empty()) {
        process.argv0(argv.front());
        process.args(std::vector<std::string>(argv.begin() + 1, argv.end()));
    }
    for (const auto& change : envChanges) {
        if (change.second) {
            process.env(change.first, *change.second);
        } else {
            process.unsetEnv(change.first);
        }
    }
    // A test compares whole outputs: nothing is cut.
    const tool::ProcessResult ran = process.cwd(workingDirectory)
                                        .timeout(timeoutSeconds)
                                        .keepOutput(std::numeric_limits<std::size_t>::max())
                                        .run();
    ProcessResult result;
    result.exitStatus = ran.exitStatus;
    result.out = ran.out;
    result.err = ran.err;
    result.failure = ran.failure;
    return result;
}

std::string describe(const ProcessResult& result) {
    std::string text = result.failure.empty() ? "exit status " + std::to_string(result.exitStatus)
                                              : result.failure;
    return text + ", stdout [" + result.out + "], stderr [" + result.err + "]";
}

} // namespace testing_support
