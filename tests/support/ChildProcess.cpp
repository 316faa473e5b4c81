#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace testing_support {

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

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(&text[0]);
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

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
    ProcessResult result;

    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    std::vector<std::string> envTexts;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (envChanges.find(name) == envChanges.end()) {
            envTexts.push_back(text);
        }
    }
    for (const auto& change : envChanges) {
        if (change.second) {
            envTexts.push_back(change.first + "=" + *change.second);
        }
    }
    std::vector<std::string> argTexts = argv;
    std::vector<char*> envp = pointersTo(envTexts);
    std::vector<char*> args = pointersTo(argTexts);

    int outPipe[2];
    int errPipe[2];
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

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
        }
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        if (workingDirectory.empty() || ::chdir(workingDirectory.c_str()) == 0) {
            ::execve(program.c_str(), args.data(), envp.data());
        }
        static const char message[] = "ChildProcess: chdir or execve failed\n";
        const ssize_t ignored = ::write(2, message, sizeof message - 1);
        (void)ignored;
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        result.failure = std::string("fork failed: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool killed = false;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openStreams = 2;
    while (openStreams > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!killed && left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        const int ready = ::poll(fds, 2, killed ? 1000 : static_cast<int>(left.count()) + 1);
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
    if (killed) {
        result.failure = "killed after " + std::to_string(timeoutSeconds) + " s";
    } else if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.failure = "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return result;
}

std::string describe(const ProcessResult& result) {
    std::string text = result.failure.empty() ? "exit status " + std::to_string(result.exitStatus)
                                              : result.failure;
    return text + ", stdout [" + result.out + "], stderr [" + result.err + "]";
}

} // namespace testing_support
