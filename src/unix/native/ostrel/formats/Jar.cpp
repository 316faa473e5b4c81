// Jars are zip files: read with libarchive, which both Debian and macOS keep up to date, through
// its seekable zip reader (JarReader.h).
#include "formats/Jar.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "cli/ByteSize.h"
#include "cli/Interrupts.h"

#include "JarReader.h"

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

enum class Data { Read, Unreadable, Fatal };

/// Up to limit bytes of the current entry's data. With whole, also whether its end was
/// reached: one byte past the limit tells a file of exactly limit bytes from a longer one.
Data readData(archive* reader, std::size_t limit, std::string& data, bool* whole = nullptr) {
    char buffer[8192];
    if (whole) {
        *whole = false;
    }
    for (;;) {
        const std::size_t room = limit - data.size() + (whole ? 1 : 0);
        if (room == 0) {
            return Data::Read;
        }
        const la_ssize_t n = archive_read_data(reader, buffer, std::min(sizeof buffer, room));
        if (n == 0) {
            if (whole) {
                *whole = true;
            }
            return Data::Read;
        }
        if (n < 0) {
            // An entry it cannot inflate or decrypt leaves the others readable.
            return n == ARCHIVE_FATAL ? Data::Fatal : Data::Unreadable;
        }
        if (whole && data.size() + static_cast<std::size_t>(n) > limit) {
            return Data::Read;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

using jarReader::failure;
using jarReader::Reader;

/// The name of the next file in the jar, "" for a directory or a nameless entry; false at its
/// end.
bool nextFile(archive* reader, const std::string& path, std::string& name) {
    interrupts::check();
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) {
        return false;
    }
    if (status == ARCHIVE_FATAL || !entry) {
        throw failure(reader, path, "its directory is damaged");
    }
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
    name = raw && archive_entry_filetype(entry) != AE_IFDIR ? raw : "";
    if (!name.empty() && name.back() == '/') {
        name.clear();
    }
    return true;
}

} // namespace

void Jar::readFiles(const std::string& path, const std::set<std::string>& names, std::size_t limit,
                    const std::function<void(const std::string&, const std::string*)>& each) {
    const Reader reader = jarReader::open(path);
    std::string name;
    while (nextFile(reader.get(), path, name)) {
        if (name.empty() || names.find(name) == names.end()) {
            continue;
        }
        std::string bytes;
        bool whole = false;
        const Data data = readData(reader.get(), limit, bytes, &whole);
        if (data == Data::Fatal) {
            throw failure(reader.get(), path, "an entry is damaged");
        }
        each(name, data == Data::Read && whole ? &bytes : nullptr);
    }
}

Jar Jar::read(const std::string& path, std::size_t descriptorLimit) {
    const Reader reader = jarReader::open(path);
    Jar jar;
    std::size_t descriptorBytes = 0;
    std::string name;
    while (nextFile(reader.get(), path, name)) {
        if (name.empty()) {
            continue;
        }
        Entry file{name, {}};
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
        if (target && readData(reader.get(), limit, *target) == Data::Fatal) {
            throw failure(reader.get(), path, "an entry is damaged");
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
