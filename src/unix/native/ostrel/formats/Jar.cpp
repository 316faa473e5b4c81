// Jars are zip files: read with libarchive, which both Debian and macOS keep up to date. Only
// its seekable zip reader is enabled, which reads the central directory, as the runtime does,
// and skips an entry without inflating it.
#include "formats/Jar.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "cli/ByteSize.h"

namespace tool {

namespace {

constexpr std::size_t classHead = 8;
constexpr std::size_t wholeLimit = 1 << 20;

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// Whether a runtime may take name for the jar's module descriptor: at the jar's top, or under
/// META-INF/versions/N/ for release N. Elsewhere a module-info.class is read as any class.
bool isModuleDescriptor(const std::string& name) {
    static const std::string descriptor = "module-info.class";
    static const std::string versions = "META-INF/versions/";
    if (name == descriptor) {
        return true;
    }
    if (name.size() < versions.size() + 2 + descriptor.size() ||
        name.compare(0, versions.size(), versions) != 0 || !endsWith(name, "/" + descriptor)) {
        return false;
    }
    const std::string version =
        name.substr(versions.size(), name.size() - versions.size() - descriptor.size() - 1);
    return version.find_first_not_of("0123456789") == std::string::npos;
}

/// Up to limit bytes of the current entry's data; false on a fatal error.
bool readData(archive* reader, std::size_t limit, std::string& data) {
    char buffer[8192];
    while (data.size() < limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit - data.size());
        const la_ssize_t n = archive_read_data(reader, buffer, wanted);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            // An entry it cannot inflate or decrypt leaves the others readable.
            return n != ARCHIVE_FATAL;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

Jar Jar::read(const std::string& path, std::size_t descriptorLimit) {
    const std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
    if (!reader) {
        throw std::runtime_error("cannot read " + path + " as a jar: out of memory");
    }
    archive_read_support_format_zip_seekable(reader.get());
    const auto failure = [&](const char* fallback) {
        const char* text = archive_error_string(reader.get());
        return std::runtime_error("cannot read " + path + " as a jar: " + (text ? text : fallback));
    };
    if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
        throw failure("the archive library cannot open it");
    }
    Jar jar;
    std::size_t descriptorBytes = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status == ARCHIVE_FATAL || !entry) {
            throw failure("its directory is damaged");
        }
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            continue;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
        if (!raw) {
            continue;
        }
        Entry file{raw, {}};
        if (file.name.size() >= 1 && file.name.back() == '/') {
            continue;
        }
        std::string* target = nullptr;
        std::size_t limit = 0;
        const bool descriptor = isModuleDescriptor(file.name);
        if (file.name == "META-INF/MANIFEST.MF") {
            target = &jar.manifest;
            limit = wholeLimit;
        } else if (descriptor) {
            // One byte past what is left tells a jar that holds more.
            target = &file.head;
            limit = std::min(wholeLimit, descriptorLimit - descriptorBytes + 1);
        } else if (endsWith(file.name, ".class")) {
            target = &file.head;
            limit = classHead;
        }
        if (target && !readData(reader.get(), limit, *target)) {
            throw failure("an entry is damaged");
        }
        if (descriptor) {
            descriptorBytes += file.head.size();
            if (descriptorBytes > descriptorLimit) {
                throw std::runtime_error("cannot read " + path +
                                         " as a jar: its module descriptors (module-info.class "
                                         "at its top and in META-INF/versions) hold more than " +
                                         byteSize(descriptorLimit));
            }
        }
        if (target != &jar.manifest) {
            jar.entries.push_back(std::move(file));
        }
    }
    return jar;
}

} // namespace tool
