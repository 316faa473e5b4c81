#ifndef OSTREL_INTERRUPTS_H
#define OSTREL_INTERRUPTS_H

#include <string>

namespace tool {

/// The signals that end a process by default and that a terminal, a service manager or a user
/// sends to stop the tool: SIGHUP, SIGINT, SIGQUIT and SIGTERM, and SIGPIPE, which a write to
/// an output whose reader has gone raises (`ostrel bundle ... 2>&1 | head`; the write then
/// fails with EPIPE instead of killing the tool on the spot). While a Scope is alive they are
/// caught instead: the handler only records the first one and passes it on to the program the
/// process runner waits for (a second one kills that program's group). The tool's own code
/// notices it at its next check, cleans up as after any failure, and the process then ends by
/// the same signal, as if it had never been caught (main does that, endIfInterrupted()).
namespace interrupts {

/// Thrown by check() and by the process runner once a signal was caught. Deliberately no
/// std::exception: a handler that reports failures and goes on must not take it for one.
class Interrupted {
public:
    explicit Interrupted(int signal) : number(signal) {}
    int signal() const { return number; }
    /// "interrupted by SIGINT".
    std::string what() const;

private:
    int number;
};

/// While the outermost Scope is alive, the ending signals that have their default action are
/// caught (a signal the caller ignores stays ignored). The outermost one starts with no signal
/// caught; nested ones change nothing. On destruction the previous actions return; the caught
/// signal stays known to caught() until the next outermost Scope.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

/// The first signal caught since the outermost Scope began, else 0.
int caught();

/// Throws Interrupted when a signal was caught.
void check();

/// "SIGINT" for the ending signals, else "signal N".
std::string nameOf(int signal);

/// When a signal was caught, ends this process by it with its default action; else returns.
void endIfInterrupted();

} // namespace interrupts

} // namespace tool

#endif
