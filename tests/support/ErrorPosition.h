#ifndef OSTREL_ERRORPOSITION_H
#define OSTREL_ERRORPOSITION_H

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ErrorHandling.h"

namespace testing_support {

/// "<file>(<digits>) at <func>(): <message>" -> "<file>(#) at <func>(): <message>", so that a
/// formatted error message can be compared whole without depending on a source line number.
inline std::string hideLineNumber(const std::string& formatted) {
    const std::string::size_type open = formatted.find('(');
    if (open == std::string::npos) {
        return formatted;
    }
    std::string::size_type end = open + 1;
    while (end < formatted.size() && formatted[end] >= '0' && formatted[end] <= '9') {
        ++end;
    }
    if (end == open + 1 || end >= formatted.size() || formatted[end] != ')') {
        return formatted;
    }
    return formatted.substr(0, open + 1) + "#" + formatted.substr(end);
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
