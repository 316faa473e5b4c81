#ifndef OSTREL_ERRORPOSITION_H
#define OSTREL_ERRORPOSITION_H

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>

#include "ErrorHandling.h"

namespace testing_support {

/// text with every source line number after a file name of ours replaced by '#': "Name.cpp(12)"
/// in a formatted error message, "Name.cpp:12" in a log line, so that such texts are compared
/// whole without depending on where in its file a line lies. Line 0 stays: a scope's exit line
/// carries it and names the line of its entry instead.
inline std::string hideLineNumbers(const std::string& text) {
    static const std::regex lineNumber("(\\.(cpp|h)[(:])[1-9][0-9]*");
    return std::regex_replace(text, lineNumber, "$1#");
}

/// The launcher error that action throws; a test failure (and a dummy error) when it throws none.
template <class Action>
OstrelError<std::runtime_error> errorOf(Action action) {
    try {
        action();
    } catch (const OstrelError<std::runtime_error>& error) {
        return error;
    }
    ADD_FAILURE() << "no launcher error thrown";
    return makeException("none", SOURCE_CODE_POS_HERE);
}

} // namespace testing_support

#endif
