#include "SysInfo.h"

#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "NSGetExecutablePath.h"
#include "SystemError.h"

namespace SysInfo {

int argc = 0;
char** argv = nullptr;

std::string getProcessModulePath() {
    std::vector<char> buffer;
    uint32_t size = 0;
    for (;;) {
        const int result = _NSGetExecutablePath(buffer.empty() ? nullptr : buffer.data(), &size);
        if (result == 0) {
            break;
        }
        if (result > 0) {
            throw makeException("_NSGetExecutablePath() failed", SOURCE_CODE_POS_HERE);
        }
        buffer.assign(size, '\0');
    }
    return FileUtils::toAbsolutePath(getRealPath(buffer));
}

std::string getRealPath(const std::vector<char>& buffer) {
    // The path ends at the first NUL; a buffer without one is not read past its end.
    std::string path;
    for (char c : buffer) {
        if (c == '\0') {
            break;
        }
        path += c;
    }

    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        const std::string error = lastCRTError();
        throw makeSystemError("lstat", path, error, SOURCE_CODE_POS_HERE);
    }

    if (!S_ISLNK(info.st_mode)) {
        return std::string(buffer.begin(), buffer.end() - 1);
    }

    // lstat's size is the content's length, or 0 where the file system does not tell (/proc),
    // and the link may change before readlink: a full area means "maybe cut", so it is read
    // again into a larger one.
    using Size = std::vector<char>::size_type;
    Size scratchSize = 1024;
    if (info.st_size > 0 && static_cast<Size>(info.st_size) >= scratchSize) {
        scratchSize = static_cast<Size>(info.st_size) + 1;
    }
    for (;;) {
        std::vector<char> scratch(scratchSize, '\0');
        const ssize_t length = ::readlink(path.c_str(), scratch.data(), scratch.size());
        if (length < 0) {
            const std::string error = lastCRTError();
            throw makeSystemError("readlink", path, error, SOURCE_CODE_POS_HERE);
        }
        if (static_cast<Size>(length) < scratch.size()) {
            const std::string content(scratch.data(), static_cast<std::string::size_type>(length));
            if (!content.empty() && content[0] == '/') {
                return content;
            }
            // The system resolves a relative content against the directory holding the link,
            // and only '/' separates there.
            const std::string::size_type slash = path.rfind('/');
            if (slash == std::string::npos) {
                return content;
            }
            return path.substr(0, slash + 1) + content;
        }
        scratchSize *= 2;
    }
}

std::vector<std::string> getCommandArgs(CommandArgProgramNameMode mode) {
    const int first = mode == DropProgramName ? 1 : 0;
    std::vector<std::string> result;
    if (argc <= first) {
        return result;
    }
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        // The system adds a "-psn_<serial>" argument when it opens an application itself.
        if (!tstrings::startsWith(arg, "-psn_", tstrings::CaseSensitive)) {
            result.push_back(std::move(arg));
        }
    }
    return result;
}

} // namespace SysInfo
