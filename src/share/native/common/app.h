#ifndef OSTREL_APP_H
#define OSTREL_APP_H

#include <new>
#include <string>

class LogAppender;

/// The launch wrapper: every launch step runs inside it.
namespace app {

/// Runs launchStep, turning any exception into an ERROR event and the one-line text of the last
/// error on standard error. Returns 0 when the step returned, 1 when it threw; never throws what
/// the step throws. A null lastErrorAppender selects the default one, which prints that text.
/// Output goes to standard error when OSTREL_DEBUG is "true", else it is discarded.
int launch(const std::nothrow_t&, void (*launchStep)(), LogAppender* lastErrorAppender = nullptr);

/// True exactly when OSTREL_DEBUG is "true".
bool isWithLogging();

/// The text of the error being reported, or "" outside a handler of launch().
std::string lastErrorMsg();

/// The appender that prints lastErrorMsg() on standard error.
LogAppender& defaultLastErrorLogAppender();

} // namespace app

#endif
