/*
 * Packs a bundle directory with libarchive, as a zip or a gzipped tar, and reports that this host
 * makes no disk images. The whole tree is listed first; then each entry's metadata is read through
 * a disk handle, stripped of its owner and extra times, and written through a separate writer
 * handle, followed by the contents if it is a regular file. Library errors and unreadable files
 * end in a std::runtime_error, which can leave a partly written output behind.
 */
#include "package/PackageHost.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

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
    const std::unique_ptr<struct archive, WriterFree> writer(archive_write_new());
    const std::unique_ptr<struct archive, ReaderFree> disk(archive_read_disk_new());
    if (!writer || !disk) {
        throw std::runtime_error("cannot write " + output + ": out of memory");
    }
    // Each handle keeps its own error text, so the one whose call failed has to be passed in. The
    // lambda always throws, and its callers rely on not continuing.
    const auto fail = [&output](struct archive* a) {
        const char* reason = archive_error_string(a);
        throw std::runtime_error("cannot write " + output + ": " +
                                 (reason ? reason : "libarchive failed"));
    };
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
    // Format and filter must be set before the output is opened. Gzip is added for tar only, as
    // zip compresses its entries itself.
    if (!formatSet || archive_write_open_filename(writer.get(), output.c_str()) != ARCHIVE_OK) {
        fail(writer.get());
    }

    const fs::path top(bundle);
    // collect lists only what lies below the directory, so the bundle itself is put in first. Its
    // name comes from filename(), which is empty for a path ending in "/", so bundle must come
    // without one.
    std::vector<std::pair<fs::path, std::string>> entries = {{top, top.filename().string()}};
    collect(top, top.filename().string(), entries);
    std::vector<char> buffer(1 << 16);
    for (const auto& file : entries) {
        const std::unique_ptr<struct archive_entry, EntryFree> entry(archive_entry_new());
        if (!entry) {
            throw std::runtime_error("cannot write " + output + ": out of memory");
        }
        // The source path tells libarchive which file on disk to examine; the name stored in the
        // archive is set separately below.
        archive_entry_copy_sourcepath(entry.get(), file.first.c_str());
        // With -1 for the descriptor and no stat data given, libarchive looks the path up itself.
        // Type, mode, size, modification time and link target come from here.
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
        // Directories and links are complete with their header; only regular files have contents
        // to follow.
        if (archive_entry_filetype(entry.get()) != AE_IFREG) {
            continue;
        }
        std::ifstream in(file.first, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + file.first.string());
        }
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
               in.gcount() > 0) {
            const auto size = static_cast<size_t>(in.gcount());
            // The header has already announced the file's size, so a short write counts as a
            // failure too.
            if (archive_write_data(writer.get(), buffer.data(), size) !=
                static_cast<la_ssize_t>(size)) {
                fail(writer.get());
            }
        }
        if (in.bad()) {
            throw std::runtime_error("cannot read " + file.first.string());
        }
    }
    // Closing writes the archive's end and flushes what is still buffered, and can therefore fail,
    // for instance on a full disk. Left to the deleter, that error would go unnoticed.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        fail(writer.get());
    }
}

} // namespace tool
