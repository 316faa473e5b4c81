#ifndef OSTREL_SYSTEMERROR_H
#define OSTREL_SYSTEMERROR_H

#include <stdexcept>
#include <string>

#include "ErrorHandling.h"
#include "SourceCodePos.h"

/// Builds (does not throw) the launcher's error for a system call that failed:
/// "<call>(<arguments>) failed. Error: <text>", text being what the system said, such as
/// lastCRTError() or the loader's message. Read the text before anything else can change it:
///   const std::string error = lastCRTError();
///   throw makeSystemError("lstat", path, error, SOURCE_CODE_POS_HERE);
OstrelError<std::runtime_error> makeSystemError(const char* call, const std::string& arguments,
                                                const std::string& text,
                                                const SourceCodePos& position);

#endif
