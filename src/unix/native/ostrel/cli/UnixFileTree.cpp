#include "cli/FileTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "cli/Interrupts.h"
#include "cli/Quoted.h"

namespace tool {

namespace fileTree {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd; }
    /// Closes it; false with errno set when the close reports a failure of writing.
    bool close() {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0;
    }

private:
    int fd;
};

[[noreturn]] void fail(const std::string& source, int error) {
    throw std::runtime_error("cannot copy " + quoted(source) + ": " + std::strerror(error));
}

} // namespace

void copyFile(const std::string& source, const std::string& target, unsigned permissions) {
    // Not blocking: a FIFO put where a file was must not stop the copy before it is refused.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0) {
        fail(source, errno);
    }
    struct stat info;
    if (::fstat(in.get(), &info) != 0) {
        fail(source, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw std::runtime_error("cannot copy " + quoted(source) + ": not a regular file");
    }
    Descriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        fail(source, errno);
    }
    // Plain reads and writes: each failure comes with its own errno, a full disk as ENOSPC.
    std::vector<char> buffer(1 << 18);
    for (;;) {
        interrupts::check();
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(source, errno);
        }
        if (got == 0) {
            break;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(out.get(), buffer.data() + written,
                                      static_cast<std::size_t>(got - written));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(source, errno);
            }
            written += n;
        }
    }
    if (::fchmod(out.get(), static_cast<mode_t>(permissions & 07777)) != 0 || !out.close()) {
        fail(source, errno);
    }
}

} // namespace fileTree

} // namespace tool
