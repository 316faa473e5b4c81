/*
 * Starts a program with fork and execv so that a test can signal it and wait for it, and offers
 * polling helpers for processes and files. The constructor makes a private directory into which
 * the child sends its output; out() and err() read it back until the destructor removes it. wait()
 * reaps the child and notes that in reaped, from which the destructor tells whether there is still
 * a process to kill. waitFor is the polling loop beneath wait(), pidIn() and ends().
 */
#include "BackgroundProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace testing_support {

namespace {

std::string newDirectory() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the directory would be made in the root.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrel-bg-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // null character.
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    }
    return buffer.data();
}

} // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& cwd,
                                     const std::map<std::string, std::string>& env)
    : outputDir(newDirectory()) {
    // Everything the child needs is made before fork.
    std::vector<std::string> texts = argv;
    // These point into texts, which must stay unchanged until execv has read them.
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(&text[0]);
    }
    pointers.push_back(nullptr);
    const std::string outPath = outputDir + "/out";
    const std::string errPath = outputDir + "/err";
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // A signal that the test process ignores would stay ignored across execv.
        for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGPIPE}) {
            ::signal(number, SIG_DFL);
        }
        // The signal mask survives execv as well, and a blocked signal would never reach the
        // program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed set-up ends with status 126 and a failed execv with 127. _exit skips the exit
        // handlers and the buffered output that fork copied from the test process.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        for (const auto& variable : env) {
            ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
        // Done after the output files are opened, so that a relative TMPDIR still counts from the
        // test's own directory.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    child = pid;
}

BackgroundProcess::~BackgroundProcess() {
    // Once the child is reaped its number may belong to another process, which must not be killed.
    if (!reaped) {
        ::kill(static_cast<pid_t>(child), SIGKILL);
        int status;
        ::waitpid(static_cast<pid_t>(child), &status, 0);
    }
    // rmdir removes only an empty directory, so both files have to go first.
    std::remove((outputDir + "/out").c_str());
    std::remove((outputDir + "/err").c_str());
    ::rmdir(outputDir.c_str());
}

void BackgroundProcess::signal(int number) const {
    ::kill(static_cast<pid_t>(child), number);
}

int BackgroundProcess::wait(int seconds) {
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child runs. The call that returns its id has already
    // reaped it and filled status.
    const bool ended =
        waitFor([&] { return ::waitpid(static_cast<pid_t>(child), &status, WNOHANG) == child; },
                seconds);
    // After SIGKILL the blocking waitpid returns soon; status then tells of signal 9, unless the
    // program ended by itself just before.
    if (!ended) {
        ::kill(static_cast<pid_t>(child), SIGKILL);
        ::waitpid(static_cast<pid_t>(child), &status, 0);
    }
    reaped = true;
    return status;
}

std::string BackgroundProcess::out() const {
    return readFile(outputDir + "/out");
}

std::string BackgroundProcess::err() const {
    return readFile(outputDir + "/err");
}

std::string describeStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    }
    if (WIFSIGNALED(waitStatus)) {
        return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
    }
    return "wait status " + std::to_string(waitStatus);
}

bool isRunning(long pid) {
    // Signal 0 only checks that the process exists, and EPERM means that it does but belongs to
    // another user. Numbers below 1 are refused because kill takes them for process groups.
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) {
        return false;
    }
    // Linux tells in /proc (the state follows the command's name in parentheses), elsewhere ps.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The name may itself hold a parenthesis, so the last one is taken: in "7 (a) b) Z 1" the text
    // from there on begins with ") Z".
    const std::string::size_type name = stat.rfind(')');
    if (name != std::string::npos) {
        return stat.compare(name, 3, ") Z") != 0 && stat.compare(name, 3, ") X") != 0;
    }
    const ProcessResult state =
        ChildProcess("/bin/ps").args({"ps", "-o", "stat=", "-p", std::to_string(pid)}).run();
    // ps prints nothing for a process that has gone since the check above.
    return !state.out.empty() && state.out.find('Z') == std::string::npos;
}

bool waitFor(const std::function<bool()>& condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Asked before the clock is read, so the condition is tried at least once, even with 0
        // seconds.
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

long pidIn(const std::string& file) {
    waitFor([&] {
        const std::string text = readFile(file);
        // The line break shows that the number is complete: "12" could be the start of "1234".
        return !text.empty() && text.back() == '\n';
    });
    const std::string text = readFile(file);
    return text.empty() ? -1 : std::stol(text);
}

bool ends(long pid, int seconds) {
    // A zombie counts as gone, so this also holds for a killed process that its parent has not
    // reaped yet.
    return waitFor([pid] { return !isRunning(pid); }, seconds);
}

} // namespace testing_support
