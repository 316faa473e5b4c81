#include "package/PackageHost.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cli/Interrupts.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

// These deleters let unique_ptr release libarchive's C objects on every way out of writeArchive,
// exceptions included.
struct WriterFree {
    void operator()(struct archive* a) const { archive_write_free(a); }
};
struct ReaderFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
struct EntryFree {
    void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};

/// The archive's file, as libarchive's writer sees it: a write never fails there. The first
/// error is kept for the caller to report, and what follows it is dropped: told of a failure,
/// the writer would stop dead and never free its compressor's state.
class Sink {
public:
    explicit Sink(const std::string& path)
        : fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
          error(fd < 0 ? errno : 0) {}
    ~Sink() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    static la_ssize_t write(struct archive*, void* self, const void* buffer, size_t length) {
        static_cast<Sink*>(self)->append(static_cast<const char*>(buffer), length);
        return static_cast<la_ssize_t>(length);
    }

    /// Everything after this is dropped: the archive is abandoned.
    void abandon() {
        if (error == 0) {
            error = ECANCELED;
        }
    }

    /// Closes the file; the first error of a write or of the close, else 0.
    int close() {
        if (fd >= 0 && ::close(fd) != 0 && error == 0) {
            error = errno;
        }
        fd = -1;
        return error;
    }

    int failure() const { return error; }

private:
    void append(const char* data, size_t length) {
        while (error == 0 && length != 0) {
            const ssize_t written = ::write(fd, data, length);
            if (written < 0 && errno != EINTR) {
                error = errno;
            } else if (written == 0) {
                error = EIO; // a file that takes nothing would take it for ever
            } else if (written > 0) {
                data += written;
                length -= static_cast<size_t>(written);
            }
        }
    }

    int fd;
    int error;
};

/// This thread's character type is UTF-8 while it lives, whatever the process's locale: the
/// bundle's names are UTF-8 (the package refuses others), and in the "C" locale libarchive would
/// refuse every name beyond ASCII in a tar archive and write a zip archive's without the flag
/// that says they are UTF-8.
class Utf8Names {
public:
    Utf8Names()
        : utf8(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))),
          previous(utf8 ? ::uselocale(utf8) : static_cast<locale_t>(0)) {}
    ~Utf8Names() {
        if (utf8) {
            ::uselocale(previous);
            ::freelocale(utf8);
        }
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t utf8;
    locale_t previous;
};

/// The entries below dir, each directory followed by what it holds, in name order at every
/// level: each file's path and its name in the archive.
void collect(const fs::path& dir, const std::string& inArchive,
             std::vector<std::pair<fs::path, std::string>>& entries) {
    std::vector<fs::path> children;
    std::error_code error;
    // A failed step also ends the loop, so only the check of error after it tells a complete
    // listing from a broken one.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        children.push_back(it->path());
    }
    if (error) {
        throw std::runtime_error("cannot list " + dir.string() + ": " + error.message());
    }
    // Directory iteration has no defined order; sorting gives the same tree the same entry order
    // each time.
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        // Archive names always use "/" and start with the bundle's own name, as in
        // "Name.app/Contents".
        const std::string name = inArchive + "/" + child.filename().string();
        entries.emplace_back(child, name);
        // symlink_status does not follow links, so a link to a directory is listed but not
        // entered; a link pointing back up the tree cannot cause endless recursion.
        if (fs::is_directory(fs::symlink_status(child, error))) {
            collect(child, name, entries);
        }
    }
}

} // namespace

bool hostMakesDiskImages() {
    return false;
}

void writeArchive(const std::string& bundle, PackageFormat format, const std::string& output) {
    const Utf8Names names;
    // Destroyed after the writer, whose last words go to it: nothing once abandoned.
    Sink sink(output);
    const std::unique_ptr<struct archive, WriterFree> writer(archive_write_new());
    const std::unique_ptr<struct archive, ReaderFree> disk(archive_read_disk_new());
    if (!writer || !disk) {
        throw std::runtime_error("cannot write " + output + ": out of memory");
    }
    struct Abandon {
        Sink& sink;
        bool done = false;
        ~Abandon() {
            if (!done) {
                sink.abandon();
            }
        }
    } abandon{sink};
    const auto fail = [&output, &sink](struct archive* a) {
        const char* reason = archive_error_string(a);
        throw std::runtime_error("cannot write " + output + ": " +
                                 (sink.failure() != 0 ? std::strerror(sink.failure())
                                  : reason            ? reason
                                                      : "libarchive failed"));
    };
    const auto check = [&output, &sink] {
        if (sink.failure() != 0) {
            throw std::runtime_error("cannot write " + output + ": " +
                                     std::strerror(sink.failure()));
        }
        interrupts::check();
    };
    check();
    // Links are archived as links; what the system adds besides modes and times stays out.
    if (archive_read_disk_set_symlink_physical(disk.get()) != ARCHIVE_OK ||
        archive_read_disk_set_behavior(disk.get(), ARCHIVE_READDISK_NO_XATTR |
                                                       ARCHIVE_READDISK_NO_ACL |
                                                       ARCHIVE_READDISK_NO_FFLAGS |
                                                       ARCHIVE_READDISK_NO_SPARSE) != ARCHIVE_OK) {
        fail(disk.get());
    }
    // A tar archive as bsdtar writes one: ustar headers, pax ones only for what ustar cannot
    // hold (long names, large files).
    const bool formatSet = format == PackageFormat::Zip
                               ? archive_write_set_format_zip(writer.get()) == ARCHIVE_OK
                               : archive_write_set_format_pax_restricted(writer.get()) ==
                                         ARCHIVE_OK &&
                                     archive_write_add_filter_gzip(writer.get()) == ARCHIVE_OK;
    // As archive_write_open_filename does for a regular file: the last block is not padded.
    if (!formatSet || archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||
        archive_write_open(writer.get(), &sink, nullptr, Sink::write, nullptr) != ARCHIVE_OK) {
        fail(writer.get());
    }

    const fs::path top(bundle);
    std::vector<std::pair<fs::path, std::string>> entries = {{top, top.filename().string()}};
    collect(top, top.filename().string(), entries);
    std::vector<char> buffer(1 << 16);
    for (const auto& file : entries) {
        check();
        const std::unique_ptr<struct archive_entry, EntryFree> entry(archive_entry_new());
        if (!entry) {
            throw std::runtime_error("cannot write " + output + ": out of memory");
        }
        archive_entry_copy_sourcepath(entry.get(), file.first.c_str());
        if (archive_read_disk_entry_from_file(disk.get(), entry.get(), -1, nullptr) != ARCHIVE_OK) {
            fail(disk.get());
        }
        archive_entry_copy_pathname(entry.get(), file.second.c_str());
        // The builder's account is nobody's business where the archive is unpacked.
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        archive_entry_set_uname(entry.get(), nullptr);
        archive_entry_set_gname(entry.get(), nullptr);
        archive_entry_unset_atime(entry.get());
        archive_entry_unset_ctime(entry.get());
        archive_entry_unset_birthtime(entry.get());
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
            fail(writer.get());
        }
        if (archive_entry_filetype(entry.get()) != AE_IFREG) {
            continue;
        }
        std::ifstream in(file.first, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + file.first.string());
        }
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
               in.gcount() > 0) {
            check();
            const auto size = static_cast<size_t>(in.gcount());
            if (archive_write_data(writer.get(), buffer.data(), size) !=
                static_cast<la_ssize_t>(size)) {
                fail(writer.get());
            }
        }
        if (in.bad()) {
            throw std::runtime_error("cannot read " + file.first.string());
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        fail(writer.get());
    }
    abandon.done = true;
    if (sink.close() != 0) {
        throw std::runtime_error("cannot write " + output + ": " + std::strerror(sink.failure()));
    }
}

} // namespace tool
