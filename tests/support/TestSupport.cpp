/*
 * Gives tests scratch directories, file helpers, and redirections of standard error and of
 * environment variables that are undone on destruction. The redirections change state of the whole
 * process, so nested ones must end in reverse order to put back the right values. A capture writes
 * into a scratch directory of its own and reads the file back once the descriptor is restored.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrel-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer that ends in a NUL byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    }
    // Resolved, so that paths built from it match what the system reports: on macOS the
    // temporary directory lies behind a link (/var -> /private/var), and getcwd and the
    // executable path of a program started by a relative path give the resolved form.
    std::error_code ec;
    dirPath = std::filesystem::canonical(buffer.data(), ec).string();
    if (ec) {
        dirPath = buffer.data();
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only directories behind; make them writable before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(
             dirPath, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator opens a directory only on the next increment, so widening the mode here
        // comes in time for the descent. Links are left out because chmod follows them and could
        // change something outside the directory.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
    ::chmod(dirPath.c_str(), 0700);
    std::filesystem::remove_all(dirPath, ec);
}

std::string TempDir::operator/(const std::string& relative) const {
    return dirPath + "/" + relative;
}

CaptureStderr::CaptureStderr() : savedFd(-1), stopped(false) {
    // Text buffered before the capture belongs to the old destination; without this flush it would
    // end up in the file.
    std::fflush(stderr);
    savedFd = ::dup(2);
    const int fd = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (savedFd < 0 || fd < 0) {
        throw std::runtime_error("cannot redirect standard error");
    }
    ::dup2(fd, 2);
    ::close(fd);
}

CaptureStderr::~CaptureStderr() {
    stop();
}

void CaptureStderr::stop() {
    // text() and the destructor both come here; a second pass would restore from a descriptor that
    // is already closed.
    if (stopped) {
        return;
    }
    stopped = true;
    std::fflush(stderr);
    ::dup2(savedFd, 2);
    ::close(savedFd);
    captured = readFile(dir / "stderr");
}

std::string CaptureStderr::text() {
    stop();
    return captured;
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name(name) {
    const char* old = std::getenv(name.c_str());
    // Remembered apart from the value, so that a variable set to an empty string is restored as
    // empty and not removed.
    hadValue = old != nullptr;
    if (old) {
        oldValue = old;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const std::string& name) : name(name) {
    const char* old = std::getenv(name.c_str());
    hadValue = old != nullptr;
    if (old) {
        oldValue = old;
    }
    ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (hadValue) {
        ::setenv(name.c_str(), oldValue.c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

void makeDirs(const std::string& path) {
    std::filesystem::create_directories(path);
}

void writeFile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path p(path);
    if (p.has_parent_path()) {
        std::filesystem::create_directories(p.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::string::size_type start = 0;
    // For "a\n\nb\n" this gives "a", "" and "b": after the last newline start is 5, the size of
    // the text, and the loop ends.
    while (start < text.size()) {
        const std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) {
            result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

} // namespace testing_support
