#ifndef OSTREL_BACKGROUNDPROCESS_H
#define OSTREL_BACKGROUNDPROCESS_H

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

/// A program left running while the test acts on it (sends it a signal), in the test's process
/// group, its standard input /dev/null and its output streams in files. The ending signals have
/// their default action in it, whatever the test process has. A program still running when the
/// object is destroyed is killed.
class BackgroundProcess {
public:
    /// argv[0] is the program; a relative one is taken relative to cwd. env: variables to set.
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::map<std::string, std::string>& env = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    long pid() const { return child; }
    /// Sends it the signal.
    void signal(int number) const;
    /// Waits for it to end, killing it after seconds; its wait status, as waitpid gives it.
    int wait(int seconds = 120);
    std::string out() const;
    std::string err() const;

private:
    std::string outputDir;
    long child = -1;
    bool reaped = false;
};

/// "exit status 3", "killed by signal 15": a wait status in words.
std::string describeStatus(int waitStatus);

/// Whether the process runs: it exists and is no zombie (a zombie has ended, and none may reap
/// it here).
bool isRunning(long pid);

/// Calls condition every few milliseconds until it holds, at most seconds long; its last answer.
bool waitFor(const std::function<bool()>& condition, int seconds = 30);

/// The process id that a script wrote into file as one line, once the line is complete; -1 when
/// it never is.
long pidIn(const std::string& file);

/// Whether the process is gone within seconds (a process killed ends soon, not at once).
bool ends(long pid, int seconds = 10);

} // namespace testing_support

#endif
