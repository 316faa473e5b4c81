#ifndef OSTREL_PROCESS_H
#define OSTREL_PROCESS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tool {

/// What a finished program left behind.
struct ProcessResult {
    /// The exit status when the program exited; -1 when it was killed or could not be started.
    int exitStatus = -1;
    std::string out; ///< what it wrote to its standard output, the last part of it when cut
    std::string err; ///< what it wrote to its standard error, the last part of it when cut
    std::uint64_t outCut = 0; ///< how many bytes were dropped from the start of out
    std::uint64_t errCut = 0; ///< how many bytes were dropped from the start of err
    /// Why there is no exit status ("killed by signal 9", "timed out after 120 s",
    /// "cannot run jlink: No such file or directory"), else empty.
    std::string failure;
    bool timedOut = false;
    /// It was sent SIGTERM when terminateAfter's time had come (the status is then its own).
    bool terminated = false;

    bool succeeded() const { return failure.empty() && exitStatus == 0; }
    /// "exit status 3", or failure: for messages.
    std::string status() const;
    /// out or err for a message, after a line that says how much was cut when something was.
    std::string outForMessage() const;
    std::string errForMessage() const;
};

/// One run of an external program, with an argument vector (never a shell string), an
/// environment and a working directory of its own. Standard input is /dev/null; both output
/// streams are captured, each up to a limit, and the child has no other descriptor of the tool.
/// The program runs in a process group of its own, and when it ends, so does whatever it left
/// running there: nothing it started outlives the run. On Linux it is also killed when the tool
/// dies, even by SIGKILL. The only place where the tool starts programs.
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
    /// Each output stream keeps its last bytes, this many (default 64 KiB), and counts the
    /// rest: a program's chatter never fills the tool's memory.
    Process& keepOutput(std::size_t bytes);
    /// A program still running after this many seconds is sent SIGTERM, with all that it
    /// started in its process group, once, as when a user quits it; the time-out still applies
    /// (0: never, the default).
    Process& terminateAfter(int seconds);

    /// Starts the program, collects its output and waits for it. Never throws for the
    /// program's own failure: that is in the result. When one of the signals of Interrupts.h
    /// is caught before or while it runs, the program's group gets it (and SIGKILL if it is
    /// still there seconds later), and run() throws interrupts::Interrupted once it is gone.
    ProcessResult run() const;

    /// run(), and unless the program succeeded, throws std::runtime_error: "WHAT failed (exit
    /// status 1):" and what it wrote to standard error (else to standard output, with the note
    /// of what was cut), or just "WHAT failed (...)" when it wrote nothing. what defaults to
    /// commandLine().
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
    std::size_t keptBytes = 64 * 1024;
    int terminateSeconds = 0;
};

/// The first executable file named program in the directories of path (':'-separated), or
/// empty. A program with '/' is returned as it is when it is executable.
std::string findProgram(const std::string& program, const std::string& path);

/// This process's id.
long currentProcessId();

/// Whether a process of this id exists, one of another user included.
bool processExists(long pid);

} // namespace tool

#endif
