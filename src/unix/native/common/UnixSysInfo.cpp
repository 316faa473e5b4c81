/*
 * Reads and sets variables of the process's own environment through the C library. A variable set
 * to an empty value counts as set throughout: the default and the exception are for unset ones.
 */
#include "SysInfo.h"

#include <stdlib.h>

#include "ErrorHandling.h"

namespace SysInfo {

std::string getEnvVariable(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    if (!value) {
        throw makeException(tstrings::any() << "getenv(" << name << ") failed. Variable not set",
                            SOURCE_CODE_POS_HERE);
    }
    return value;
}

// The std::nothrow argument only picks this overload, which answers with defValue where the other
// throws.
std::string getEnvVariable(const std::nothrow_t&, const std::string& name,
                           const std::string& defValue) {
    const char* value = ::getenv(name.c_str());
    return value ? std::string(value) : defValue;
}

bool isEnvVariableSet(const std::string& name) {
    return ::getenv(name.c_str()) != nullptr;
}

void setEnvVariable(const std::string& name, const std::string& value) {
    // Nothing the launcher sets is essential enough to stop the launch for.
    ::setenv(name.c_str(), value.c_str(), 1);
}

} // namespace SysInfo
