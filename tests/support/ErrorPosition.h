#ifndef OSTREL_ERRORPOSITION_H
#define OSTREL_ERRORPOSITION_H

#include <string>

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

} // namespace testing_support

#endif
