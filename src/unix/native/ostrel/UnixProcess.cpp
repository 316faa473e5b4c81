/*
 * Runs a child program and collects its output and how it ended. The setters of Process only
 * record arguments, environment changes, directory and time limit; nothing starts before run. run
 * finds the program, forks, reads both output pipes until they close or the time is up, then reaps
 * the child and sorts out the outcome. runChecked builds on run and turns an unsuccessful result
 * into an exception. run is const, so one Process can be run repeatedly.
 */
#include "Process.h"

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

// POSIX leaves it to the program to declare this variable.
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

// Builds the null-terminated array that execve expects. The pointers lead into texts, which must
// stay alive and unchanged as long as they are used.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(&text[0]);
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The check for a regular file matters because a directory with search permission passes access
// with X_OK too.
bool isExecutableFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Leaves plain words bare and puts others in single quotes, where a quote itself must be written
// '\'': it's becomes 'it'\''s'. An empty text becomes '', so that it stays visible as an argument.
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

// A failure text means there is no exit status to speak of, so it takes precedence.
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
        // An empty entry stands for the current directory, by the convention for PATH: in
        // "/usr/bin::/bin" the second entry is ".".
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

// Replaces the whole list, while arg appends to it, so args has to come before the calls of arg
// that add to it.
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

// An entry without a value means removal. env and unsetEnv share the map, so the last call for a
// variable wins.
Process& Process::unsetEnv(const std::string& variable) {
    envChanges[variable] = std::nullopt;
    return *this;
}

Process& Process::cwd(std::string directory) {
    workingDirectory = std::move(directory);
    return *this;
}

// Zero or less means no limit.
Process& Process::timeout(int seconds) {
    timeoutSeconds = seconds;
    return *this;
}

// Text for people to read or paste into a shell; run passes the arguments to execve directly,
// without a shell.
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
        // Error output explains a failure best; standard output is the substitute when there is
        // none. The message reads like "jdeps failed (exit status 2):" with this text below it.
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
        // Changed variables are left out here and added below, so that none appears twice in the
        // child's environment.
        if (envChanges.find(variable) == envChanges.end()) {
            envTexts.push_back(text);
        }
    }
    for (const auto& change : envChanges) {
        if (change.second) {
            envTexts.push_back(change.first + "=" + *change.second);
        }
        // The program is looked up on the PATH that the child will get, not on the caller's.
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

    // Between fork and exec the child uses only strings and arrays made above; allocating memory
    // here could hang on a lock that another thread held at the fork.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A process group of its own, so that a time-out ends whatever the program started.
        ::setpgid(0, 0);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
        }
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // execve returns only when it fails, so the lines below are reached with the errno of
        // either chdir or execve.
        if (workingDirectory.empty() || ::chdir(workingDirectory.c_str()) == 0) {
            ::execve(executable.c_str(), argv.data(), envp.data());
        }
        // Saved at once, since a later call may overwrite errno. The pipe tells a failed start
        // from a program that itself exits with 127.
        const int error = errno;
        const ssize_t ignored = ::write(execPipe[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(execPipe[1]);
    if (pid < 0) {
        result.failure = std::string("fork failed: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ::close(execPipe[0]);
        return result;
    }

    // The steady clock does not jump when the system time is set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool killed = false;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openStreams = 2;
    // Both pipes are served in one loop: a child blocked on a full error pipe would never finish
    // its standard output. End of file can arrive because the parent closed its own write ends
    // above.
    while (openStreams > 0) {
        int wait = -1;
        if (timeoutSeconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The signal goes to the group and to the child itself, which may not have reached
            // setpgid yet.
            if (!killed && left.count() <= 0) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                killed = true;
            }
            // One is added because the cast rounds down: 1.6 ms left count as 1, and poll waits 2
            // instead of waking just before the deadline. After the kill, one second without
            // output ends the loop.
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
                // poll skips a negative descriptor, so the other stream can go on alone.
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
    // A signal handler may interrupt the wait, which is then repeated; the child must be reaped or
    // it stays a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    // After a good exec the write end is closed and read gives 0 bytes; a failed one has left a
    // whole int in the pipe.
    const bool execFailed = ::read(execPipe[0], &execError, sizeof execError) ==
                            static_cast<ssize_t>(sizeof execError);
    ::close(execPipe[0]);
    // The order matters: a child that failed to start also exits, with 127, and one that was timed
    // out also ends by a signal, so these two causes are tested before the status.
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
