/*
 * Opens a jar as a self-freeing libarchive reader, and builds, without throwing it, the exception
 * that reports libarchive's last error.
 */
#include "JarReader.h"

namespace tool::jarReader {

std::runtime_error failure(archive* reader, const std::string& path, const char* fallback) {
    const char* text = reader ? archive_error_string(reader) : nullptr;
    return std::runtime_error("cannot read " + path + " as a jar: " + (text ? text : fallback));
}

Reader open(const std::string& path) {
    Reader reader(archive_read_new(), archive_read_free);
    if (!reader) {
        throw failure(nullptr, path, "out of memory");
    }
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
        // The message is copied into the exception before unwinding frees the reader, which owns
        // the error text.
        throw failure(reader.get(), path, "the archive library cannot open it");
    }
    return reader;
}

} // namespace tool::jarReader
