#ifndef OSTREL_CHILDPROCESS_H
#define OSTREL_CHILDPROCESS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

/// What a finished child process left behind.
struct ProcessResult {
    /// The exit status when the child exited; -1 when it was killed or could not be started.
    int exitStatus = -1;
    std::string out; ///< everything written to its standard output
    std::string err; ///< everything written to its standard error
    /// Why there is no exit status (a signal, a time-out, a failed exec), else empty.
    std::string failure;
};

/// Describes one run of a program with a chosen argument vector, environment and working
/// directory. The environment is this process's own, changed by env() and unsetEnv(), and
/// standard input is /dev/null.
class ChildProcess {
public:
    /// argv[0] is program unless args() says otherwise. A relative program is found relative to
    /// the child's working directory, never through PATH.
    explicit ChildProcess(std::string program);

    /// The whole argument vector, argv[0] included.
    ChildProcess& args(std::vector<std::string> argv);
    ChildProcess& env(const std::string& name, const std::string& value);
    ChildProcess& unsetEnv(const std::string& name);
    ChildProcess& cwd(std::string directory);
    /// A child still running after this many seconds is killed (default 120).
    ChildProcess& timeout(int seconds);

    /// Starts the child, collects its two output streams separately and waits for it.
    ProcessResult run() const;

private:
    std::string program;
    std::vector<std::string> argv;
    std::map<std::string, std::optional<std::string>> envChanges;
    std::string workingDirectory;
    int timeoutSeconds;
};

/// "exit status 1, stdout [..], stderr [..]": for the failure messages of assertions.
std::string describe(const ProcessResult& result);

} // namespace testing_support

#endif
