#include "cli/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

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

/// The process group of the child that run() waits for, 0 when there is none, and the first
/// signal that would have ended this process meanwhile.
volatile sig_atomic_t childGroup = 0;
volatile sig_atomic_t caughtSignal = 0;

/// The signals that end a process by default and that a terminal or a service manager sends
/// to a whole process group, which a child in a group of its own does not receive.
const int endingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

/// Ends the child's group with the signal (a second one kills it), so that it does not
/// outlive this process; run() raises the signal again once the child is gone.
extern "C" void forwardSignal(int signal) {
    const pid_t group = childGroup;
    if (group > 0) {
        const int sent = caughtSignal != 0 ? SIGKILL : signal;
        ::kill(-group, sent);
        ::kill(group, sent);
    }
    if (caughtSignal == 0) {
        caughtSignal = signal;
    }
}

/// While alive, the ending signals that had their default action are forwarded to the child,
/// and SIGCHLD has its default action: ignored, it would let the child be reaped unseen and
/// its exit status be lost. On destruction the old actions return, and a signal that was
/// forwarded is raised again.
class SignalScope {
public:
    SignalScope() {
        caughtSignal = 0;
        struct sigaction forward = {};
        forward.sa_handler = forwardSignal;
        sigemptyset(&forward.sa_mask);
        for (std::size_t i = 0; i != signalCount; ++i) {
            struct sigaction old;
            forwarded[i] = ::sigaction(endingSignals[i], nullptr, &old) == 0 &&
                           old.sa_handler == SIG_DFL &&
                           ::sigaction(endingSignals[i], &forward, nullptr) == 0;
        }
        const struct sigaction byDefault = defaultAction();
        childActionSaved = ::sigaction(SIGCHLD, &byDefault, &childAction) == 0;
    }

    ~SignalScope() {
        childGroup = 0;
        restore();
        const int signal = caughtSignal;
        caughtSignal = 0;
        if (signal != 0) {
            ::raise(signal);
        }
    }

    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

    /// The caller's actions again; in the child, before exec.
    void restore() const {
        const struct sigaction byDefault = defaultAction();
        for (std::size_t i = 0; i != signalCount; ++i) {
            if (forwarded[i]) {
                ::sigaction(endingSignals[i], &byDefault, nullptr);
            }
        }
        if (childActionSaved) {
            ::sigaction(SIGCHLD, &childAction, nullptr);
        }
    }

    /// Blocks the ending signals across fork, so that none is handled between fork and exec
    /// or before the child's group is known.
    static void block(sigset_t& old) {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : endingSignals) {
            sigaddset(&set, signal);
        }
        ::sigprocmask(SIG_BLOCK, &set, &old);
    }

private:
    static constexpr std::size_t signalCount = sizeof endingSignals / sizeof endingSignals[0];

    static struct sigaction defaultAction() {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        return action;
    }

    bool forwarded[signalCount] = {};
    bool childActionSaved = false;
    struct sigaction childAction = {};
};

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
        std::string detail = result.err.empty() ? result.out : result.err;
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

    const SignalScope signals;
    sigset_t oldMask;
    SignalScope::block(oldMask);
    const pid_t pid = ::fork();
    if (pid == 0) {
        signals.restore();
        ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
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
        childGroup = pid;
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

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool killed = false;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openStreams = 2;
    while (openStreams > 0) {
        int wait = -1;
        if (timeoutSeconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (!killed && left.count() <= 0) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                killed = true;
            }
            wait = killed ? 1000 : static_cast<int>(left.count()) + 1;
        }
        const int ready = ::poll(fds, 2, wait);
        if ((ready < 0 && errno != EINTR) || (ready == 0 && killed)) {
            break; // a killed child whose pipes some other process still holds
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::string::size_type>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --openStreams;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    childGroup = 0; // reaped, its number may name another process
    int execError = 0;
    const bool execFailed = ::read(execPipe[0], &execError, sizeof execError) ==
                            static_cast<ssize_t>(sizeof execError);
    ::close(execPipe[0]);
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
