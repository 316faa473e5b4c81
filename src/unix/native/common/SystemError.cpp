/*
 * Puts a failed call into one line, such as "lstat(/x) failed. Error: ...", and hands back the
 * exception for the caller to throw.
 */
#include "SystemError.h"

OstrelError<std::runtime_error> makeSystemError(const char* call, const std::string& arguments,
                                                const std::string& text,
                                                const SourceCodePos& position) {
    return makeException(tstrings::any() << call << "(" << arguments << ") failed. Error: " << text,
                         position);
}
