// Stand-in for the macOS call of the same name, so that the executable path is found here the
// way it is found on macOS: the path the process was started by, as given to exec, made
// absolute against the working directory, and NOT resolved through symbolic links.
// /proc/self/exe would be the resolved file and would hide the link that getRealPath follows.

#include "NSGetExecutablePath.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool workingDirectory(std::string& result) {
    std::vector<char> area(256);
    for (;;) {
        if (::getcwd(area.data(), area.size())) {
            result = area.data();
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
        area.resize(area.size() * 2);
    }
}

} // namespace

extern "C" int _NSGetExecutablePath(char* buf, uint32_t* bufsize) {
    if (!bufsize) {
        return 1;
    }
    try {
        const char* execPath = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
        if (!execPath || *execPath == '\0') {
            return 1;
        }
        std::string path = execPath;
        if (path[0] != '/') {
            std::string cwd;
            if (!workingDirectory(cwd)) {
                return 1;
            }
            if (cwd.empty() || cwd.back() != '/') {
                cwd += '/';
            }
            path = cwd + path;
        }
        if (path.size() + 1 > UINT32_MAX) {
            return 1;
        }
        const uint32_t needed = static_cast<uint32_t>(path.size() + 1);
        if (!buf || *bufsize < needed) {
            *bufsize = needed;
            return -1;
        }
        ::memcpy(buf, path.c_str(), needed);
        return 0;
    } catch (...) {
        // Nothing may cross this C boundary; running out of memory is a plain failure.
        return 1;
    }
}
