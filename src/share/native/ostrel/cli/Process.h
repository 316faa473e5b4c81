#ifndef OSTREL_PROCESS_H
#define OSTREL_PROCESS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tool {

/// What a finished program left behind.
struct ProcessResult {
    /// The exit status when the program exited; -1 when it was killed or could not be started.
    int exitStatus = -1;
    std::string out; ///< everything it wrote to its standard output
    std::string err; ///< everything it wrote to its standard error
    /// Why there is no exit status ("killed by signal 9", "timed out after 120 s",
    /// "cannot run jlink: No such file or directory"), else empty.
    std::string failure;
    bool timedOut = false;

    bool succeeded() const { return failure.empty() && exitStatus == 0; }
    /// "exit status 3", or failure: for messages.
    std::string status() const;
};

/// One run of an external program, with an argument vector (never a shell string), an
/// environment and a working directory of its own. Standard input is /dev/null; both output
/// streams are captured. The only place where the tool starts programs.
class Process {
public:
    /// A program without '/' is looked up in PATH (the PATH the child gets); a relative path
    /// with '/' is taken relative to the working directory that cwd() gives; argv[0] is program
    /// unless args() says otherwise.
    explicit Process(std::string program);

    /// The arguments after argv[0].
    Process& args(std::vector<std::string> arguments);
    Process& arg(std::string argument);
    /// Sets argv[0] to something other than the program.
    Process& argv0(std::string name);
    Process& env(const std::string& name, const std::string& value);
    Process& unsetEnv(const std::string& name);
    Process& cwd(std::string directory);
    /// A program still running after this many seconds is killed with all that it started in
    /// its process group (0: no limit, the default).
    Process& timeout(int seconds);

    /// Starts the program, collects its output and waits for it. Never throws for the
    /// program's own failure: that is in the result.
    ProcessResult run() const;

    /// run(), and unless the program succeeded, throws std::runtime_error: "WHAT failed (exit
    /// status 1):" and what it wrote to standard error (else to standard output), or just
    /// "WHAT failed (...)" when it wrote nothing. what defaults to commandLine().
    ProcessResult runChecked(const std::string& what = std::string()) const;

    /// "jlink --add-modules java.base ...": for progress lines and messages.
    std::string commandLine() const;

private:
    std::string program;
    std::optional<std::string> name;
    std::vector<std::string> arguments;
    std::map<std::string, std::optional<std::string>> envChanges;
    std::string workingDirectory;
    int timeoutSeconds = 0;
};

/// The first executable file named program in the directories of path (':'-separated), or
/// empty. A program with '/' is returned as it is when it is executable.
std::string findProgram(const std::string& program, const std::string& path);

} // namespace tool

#endif
