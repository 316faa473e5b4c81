/*
 * Turns the signals that would end the tool into a flag that ordinary code polls, so that it can
 * unwind first. The outermost Scope installs onSignal, which stores the signal's number and
 * signals the group set by forwardTo; check later throws Interrupted outside the handler. The
 * number outlives the Scope, so endIfInterrupted can still end the process by that signal.
 */
#include "UnixInterrupts.h"

#include <unistd.h>

#include <cerrno>

namespace tool {

namespace interrupts {

namespace {

const int endingSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM};
constexpr int signalCount = sizeof endingSignals / sizeof endingSignals[0];

volatile sig_atomic_t caughtSignal = 0;
volatile sig_atomic_t childGroup = 0;

// The tool runs on one thread: the nesting depth and the saved actions need no lock.
int depth = 0;
bool installed[signalCount] = {};
struct sigaction previous[signalCount];

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

/// Records the first signal and passes it on to the child's group; a second one kills the
/// group, for a child that does not end on the first.
extern "C" void onSignal(int signal) {
    // kill may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const pid_t group = childGroup;
    if (group > 0) {
        // Chosen before the number is stored below: of two SIGINTs the first is sent on as SIGINT,
        // the second as SIGKILL.
        const int sent = caughtSignal != 0 ? SIGKILL : signal;
        ::kill(-group, sent);
        ::kill(group, sent); // in case it has not made its own group yet
    }
    if (caughtSignal == 0) {
        caughtSignal = signal;
    }
    errno = savedErrno;
}

} // namespace

std::string Interrupted::what() const {
    return "interrupted by " + nameOf(number);
}

Scope::Scope() {
    if (depth++ != 0) {
        return;
    }
    caughtSignal = 0;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    // The other ending signals wait while the handler runs, so its test and store of caughtSignal
    // are not interleaved.
    action.sa_mask = endingSet();
    action.sa_flags = SA_RESTART;
    for (int i = 0; i != signalCount; ++i) {
        // Only a default action is replaced: SIGHUP ignored under nohup stays ignored, and its
        // false entry makes the destructor skip it.
        installed[i] = ::sigaction(endingSignals[i], nullptr, &previous[i]) == 0 &&
                       !(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_DFL &&
                       ::sigaction(endingSignals[i], &action, nullptr) == 0;
    }
}

Scope::~Scope() {
    if (--depth != 0) {
        return;
    }
    childGroup = 0;
    for (int i = 0; i != signalCount; ++i) {
        if (installed[i]) {
            ::sigaction(endingSignals[i], &previous[i], nullptr);
            installed[i] = false;
        }
    }
}

int caught() {
    return caughtSignal;
}

void check() {
    if (caughtSignal != 0) {
        throw Interrupted(caughtSignal);
    }
}

std::string nameOf(int signal) {
    switch (signal) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGPIPE: return "SIGPIPE";
    case SIGQUIT: return "SIGQUIT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
    }
}

void endIfInterrupted() {
    const int signal = caughtSignal;
    if (signal == 0) {
        return;
    }
    // raise ends the process only with the default action back and the signal unblocked; the
    // parent then sees a death by signal, not an exit status.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

void forwardTo(pid_t group) {
    childGroup = group;
}

void block(sigset_t& old) {
    const sigset_t set = endingSet();
    ::sigprocmask(SIG_BLOCK, &set, &old);
}

void restoreInChild(const sigset_t& old) {
    // Actions come before the mask: a signal held back since the fork then meets the earlier
    // action, not onSignal.
    for (int i = 0; i != signalCount; ++i) {
        if (installed[i]) {
            ::sigaction(endingSignals[i], &previous[i], nullptr);
        }
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

} // namespace interrupts

} // namespace tool
