#include "cli/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "ParentDeath.h"
#include "UnixInterrupts.h"

extern char** environ;

namespace tool {

namespace {

/// Both ends close on exec, so that no child inherits the other's pipes.
bool makePipe(int fds[2]) {
    if (::pipe(fds) != 0) {
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
}

/// While alive, SIGCHLD has its default action: ignored, it would let the child be reaped unseen
/// and its exit status be lost. The caller's action returns on destruction, and in the child
/// before exec.
class DefaultChildAction {
public:
    DefaultChildAction() {
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        saved = ::sigaction(SIGCHLD, &byDefault, &callers) == 0;
    }
    ~DefaultChildAction() { restore(); }
    DefaultChildAction(const DefaultChildAction&) = delete;
    DefaultChildAction& operator=(const DefaultChildAction&) = delete;

    void restore() const {
        if (saved) {
            ::sigaction(SIGCHLD, &callers, nullptr);
        }
    }

private:
    bool saved = false;
    struct sigaction callers = {};
};

/// A standard descriptor that the tool was started without is opened on /dev/null, so that no
/// pipe takes its number and the child's own standard streams stay apart.
void openMissingStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            ::open("/dev/null", O_RDWR); // the lowest free number: fd
        }
    }
}

/// Whether the child has ended, without reaping it: until it is reaped its number still names
/// its process group, so that what it left there can be killed.
bool hasEnded(pid_t pid) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return errno == ECHILD;
    }
    return info.si_pid == pid;
}

void killGroup(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

/// One output stream of the child: keeps the last limit bytes and counts the ones it drops.
class Tail {
public:
    Tail(std::string& text, std::uint64_t& cut, std::size_t limit)
        : text(text), cut(cut), limit(limit) {}

    void append(const char* bytes, std::size_t count) {
        text.append(bytes, count);
        // Trimmed in large steps, so that a long stream costs no quadratic copying.
        if (text.size() > limit && text.size() - limit >= std::max<std::size_t>(limit, 65536)) {
            trim();
        }
    }

    void trim() {
        if (text.size() > limit) {
            cut += text.size() - limit;
            text.erase(0, text.size() - limit);
        }
    }

private:
    std::string& text;
    std::uint64_t& cut;
    std::size_t limit;
};

/// The note before a stream of which only the last part was kept.
std::string withCutNote(const std::string& text, std::uint64_t cut) {
    if (cut == 0) {
        return text;
    }
    return "(" + std::to_string(cut) + " earlier bytes cut)\n" + text;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(&text[0]);
    }
    pointers.push_back(nullptr);
    return pointers;
}

bool isExecutableFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string shellQuoted(const std::string& text) {
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789-_./=:,+@%") == std::string::npos) {
        return text;
    }
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

} // namespace

std::string ProcessResult::status() const {
    return failure.empty() ? "exit status " + std::to_string(exitStatus) : failure;
}

std::string ProcessResult::outForMessage() const {
    return withCutNote(out, outCut);
}

std::string ProcessResult::errForMessage() const {
    return withCutNote(err, errCut);
}

long currentProcessId() {
    return static_cast<long>(::getpid());
}

bool processExists(long pid) {
    if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string findProgram(const std::string& program, const std::string& path) {
    if (program.find('/') != std::string::npos) {
        return isExecutableFile(program) ? program : std::string();
    }
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
        if (dir.empty()) {
            dir = ".";
        }
        const std::string candidate = dir + "/" + program;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        if (end == std::string::npos) {
            return std::string();
        }
        start = end + 1;
    }
}

Process::Process(std::string program) : program(std::move(program)) {}

Process& Process::args(std::vector<std::string> newArguments) {
    arguments = std::move(newArguments);
    return *this;
}

Process& Process::arg(std::string argument) {
    arguments.push_back(std::move(argument));
    return *this;
}

Process& Process::argv0(std::string newName) {
    name = std::move(newName);
    return *this;
}

Process& Process::env(const std::string& variable, const std::string& value) {
    envChanges[variable] = value;
    return *this;
}

Process& Process::unsetEnv(const std::string& variable) {
    envChanges[variable] = std::nullopt;
    return *this;
}

Process& Process::cwd(std::string directory) {
    workingDirectory = std::move(directory);
    return *this;
}

Process& Process::timeout(int seconds) {
    timeoutSeconds = seconds;
    return *this;
}

Process& Process::keepOutput(std::size_t bytes) {
    keptBytes = bytes;
    return *this;
}

Process& Process::terminateAfter(int seconds) {
    terminateSeconds = seconds;
    return *this;
}

std::string Process::commandLine() const {
    std::string text = shellQuoted(name ? *name : program);
    for (const std::string& argument : arguments) {
        text += " " + shellQuoted(argument);
    }
    return text;
}

ProcessResult Process::runChecked(const std::string& what) const {
    ProcessResult result = run();
    if (!result.succeeded()) {
        std::string detail = result.err.empty() && result.errCut == 0 ? result.outForMessage()
                                                                      : result.errForMessage();
        while (!detail.empty() && detail.back() == '\n') {
            detail.pop_back();
        }
        throw std::runtime_error((what.empty() ? commandLine() : what) + " failed (" +
                                 result.status() + ")" +
                                 (detail.empty() ? std::string() : ":\n" + detail));
    }
    return result;
}

ProcessResult Process::run() const {
    ProcessResult result;

    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    std::vector<std::string> envTexts;
    std::string childPath;
    const char* ownPath = std::getenv("PATH");
    if (ownPath) {
        childPath = ownPath;
    }
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string variable = text.substr(0, text.find('='));
        if (envChanges.find(variable) == envChanges.end()) {
            envTexts.push_back(text);
        }
    }
    for (const auto& change : envChanges) {
        if (change.second) {
            envTexts.push_back(change.first + "=" + *change.second);
        }
        if (change.first == "PATH") {
            childPath = change.second ? *change.second : std::string();
        }
    }
    // A relative path names a file in the child's working directory, which only exec can tell.
    const bool inChildDirectory = program.find('/') != std::string::npos && program[0] != '/' &&
                                  !workingDirectory.empty();
    const std::string executable = inChildDirectory ? program : findProgram(program, childPath);
    if (executable.empty()) {
        result.failure = "cannot run " + program + ": not found or not executable";
        return result;
    }
    std::vector<std::string> argTexts{name ? *name : program};
    argTexts.insert(argTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> envp = pointersTo(envTexts);
    std::vector<char*> argv = pointersTo(argTexts);

    interrupts::Scope catching;
    interrupts::check(); // nothing is started once the tool is to stop
    openMissingStandardDescriptors();

    int outPipe[2];
    int errPipe[2];
    int execPipe[2]; // carries the child's errno when exec fails; closed by a good exec
    if (!makePipe(outPipe)) {
        result.failure = std::string("pipe failed: ") + std::strerror(errno);
        return result;
    }
    if (!makePipe(errPipe)) {
        result.failure = std::string("pipe failed: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    if (!makePipe(execPipe)) {
        result.failure = std::string("pipe failed: ") + std::strerror(errno);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            ::close(fd);
        }
        return result;
    }

    const DefaultChildAction childAction;
    const pid_t parent = ::getpid();
    sigset_t oldMask;
    interrupts::block(oldMask);
    if (interrupts::caught() != 0) {
        // Caught before the signals were blocked: there would be no one to pass it on to.
        ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], execPipe[0], execPipe[1]}) {
            ::close(fd);
        }
        interrupts::check();
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        childAction.restore();
        interrupts::restoreInChild(oldMask);
        endWithParent(parent);
        // A process group of its own, so that a time-out ends whatever the program started.
        ::setpgid(0, 0);
        const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
        }
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        if (workingDirectory.empty() || ::chdir(workingDirectory.c_str()) == 0) {
            ::execve(executable.c_str(), argv.data(), envp.data());
        }
        const int error = errno;
        const ssize_t ignored = ::write(execPipe[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    const int forkError = errno;
    if (pid > 0) {
        // Made here too, so that the group exists before a signal is passed on to it.
        ::setpgid(pid, pid);
        interrupts::forwardTo(pid);
    }
    ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(execPipe[1]);
    if (pid < 0) {
        result.failure = std::string("fork failed: ") + std::strerror(forkError);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ::close(execPipe[0]);
        return result;
    }

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::seconds(timeoutSeconds);
    const auto quitTime = started + std::chrono::seconds(terminateSeconds);
    bool killed = false;
    // After a signal was passed on, the child has this long to end by it.
    std::optional<Clock::time_point> graceEnd;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    Tail sinks[2] = {{result.out, result.outCut, keptBytes},
                     {result.err, result.errCut, keptBytes}};
    const auto readReady = [&](int wait) {
        const int ready = ::poll(fds, 2, wait);
        if (ready <= 0) {
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[16384];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i].append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        return true;
    };
    // The child's end is looked for between reads, not its pipes' end: whatever it left running
    // may hold them open.
    int idle = 1;
    while (!hasEnded(pid)) {
        const auto now = Clock::now();
        if (timeoutSeconds > 0 && !killed && now >= deadline) {
            killGroup(pid);
            killed = true;
        }
        if (terminateSeconds > 0 && !result.terminated && !killed && now >= quitTime) {
            ::kill(-pid, SIGTERM);
            ::kill(pid, SIGTERM);
            result.terminated = true;
        }
        if (interrupts::caught() != 0 && !graceEnd) {
            graceEnd = now + std::chrono::seconds(5);
        }
        if (graceEnd && now >= *graceEnd) {
            killGroup(pid);
        }
        int wait = 50;
        if (timeoutSeconds > 0 && !killed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            wait = static_cast<int>(std::min<long long>(wait, std::max<long long>(left, 1)));
        }
        if (fds[0].fd < 0 && fds[1].fd < 0) {
            // Both closed: the child is about to end, or runs on without output.
            wait = std::min(wait, idle);
            idle = std::min(idle * 2, 50);
        }
        readReady(wait);
    }
    // From here on its number must not be signalled: once reaped, it may name another process.
    interrupts::forwardTo(0);
    ::kill(-pid, SIGKILL); // what it left in its group; its zombie keeps the group's number
    // What it wrote before it ended is in the pipes; what it left running wrote no more.
    const auto drainEnd = Clock::now() + std::chrono::milliseconds(100);
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && Clock::now() < drainEnd && readReady(0)) {
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    sinks[0].trim();
    sinks[1].trim();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    const bool execFailed = ::read(execPipe[0], &execError, sizeof execError) ==
                            static_cast<ssize_t>(sizeof execError);
    ::close(execPipe[0]);
    interrupts::check();
    if (execFailed) {
        result.failure = "cannot run " + executable + ": " + std::strerror(execError);
    } else if (killed) {
        result.timedOut = true;
        result.failure = "timed out after " + std::to_string(timeoutSeconds) + " s";
    } else if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.failure = "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return result;
}

} // namespace tool
