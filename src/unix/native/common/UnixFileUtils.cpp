#include "FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "ErrorHandling.h"
#include "SystemError.h"

namespace FileUtils {

std::string stripExeSuffix(const std::string& path) {
    return path;
}

bool isFileExists(const std::string& path) {
    // stat would answer for the text before a NUL byte, a file other than the one asked about.
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string toAbsolutePath(const std::string& path) {
    if (path.empty()) {
        // A fixed area: a working directory whose path does not fit is reported, not followed.
        std::vector<char> cwd(1024, '\0');
        if (!::getcwd(cwd.data(), cwd.size())) {
            const std::string error = lastCRTError();
            throw makeSystemError("getcwd", "", error, SOURCE_CODE_POS_HERE);
        }
        if (cwd[0] == '\0') {
            throw makeException("getcwd() returned empty string", SOURCE_CODE_POS_HERE);
        }
        return cwd.data();
    }
    if (isDirSeparator(path[0])) {
        return path;
    }
    return combinePath(toAbsolutePath(std::string()), path);
}

} // namespace FileUtils
