/*
 * Writes a zip archive through libarchive: the format and compression are set before the file is
 * opened, then each entry gets its header and its data in the order given. One closure turns any
 * status other than ARCHIVE_OK, warnings included, into an exception. The smart pointers free the
 * writer and the entries on every way out.
 */
#include "JarWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

#include "TestSupport.h"

namespace testing_support {

void writeJar(const std::string& path, const JarFiles& files, bool stored) {
    makeDirs(path.substr(0, path.rfind('/')));
    const std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(),
                                                             archive_write_free);
    const auto check = [&](int status) {
        if (status != ARCHIVE_OK) {
            const char* text = archive_error_string(writer.get());
            throw std::runtime_error("cannot write " + path + ": " + (text ? text : "?"));
        }
    };
    check(archive_write_set_format_zip(writer.get()));
    check(archive_write_set_options(writer.get(),
                                    stored ? "zip:compression=store" : "zip:compression=deflate"));
    check(archive_write_open_filename(writer.get(), path.c_str()));
    for (const auto& file : files) {
        const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                             archive_entry_free);
        archive_entry_set_pathname(entry.get(), file.first.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // The size goes into the header, so it must be set before the header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.second.size()));
        check(archive_write_header(writer.get(), entry.get()));
        // An empty file has a header only. A short write counts as a failure too.
        if (!file.second.empty() &&
            archive_write_data(writer.get(), file.second.data(), file.second.size()) !=
                static_cast<la_ssize_t>(file.second.size())) {
            check(ARCHIVE_FATAL);
        }
    }
    // Closing writes the zip's central directory. It is done here because the deleter would drop
    // its status.
    check(archive_write_close(writer.get()));
}

} // namespace testing_support
