// Read through libarchive, as jars are read everywhere else (JarReader.h): its seekable zip
// reader reads the central directory. Written anew through libzip, which copies the entries it
// keeps byte for byte and writes each entry's CRC and sizes in its local header: libarchive's
// zip writer puts them in a data descriptor after the data, which java.util.zip.ZipInputStream
// (and so JarInputStream) refuses for a stored entry.
#include "formats/JarNatives.h"

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "cli/Interrupts.h"

#include "JarReader.h"

namespace fs = std::filesystem;

namespace tool::jarNatives {

namespace {

/// What a larger entry has read of it: its header, and a universal file's table of slices.
constexpr std::size_t prefixSize = 1 << 16;

using jarReader::Reader;

/// The next entry, or null at the end.
archive_entry* next(archive* reader, const std::string& path) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) {
        return nullptr;
    }
    if (status == ARCHIVE_FATAL || !entry) {
        throw jarReader::failure(reader, path, "its directory is damaged");
    }
    return entry;
}

std::string nameOf(archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
    return raw ? raw : "";
}

/// Up to limit bytes of the current entry's data, appended to data.
void readData(archive* reader, const std::string& path, std::uint64_t limit, std::string& data) {
    char buffer[1 << 16];
    while (data.size() < limit) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - data.size()));
        const la_ssize_t n = archive_read_data(reader, buffer, wanted);
        if (n == 0) {
            return;
        }
        if (n < 0) {
            throw jarReader::failure(reader, path, "an entry is damaged");
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

/// Passes the current entry's data to sink in pieces, at most limit bytes in all; throws
/// tooLarge when there is more.
template <typename Sink>
std::uint64_t copyData(archive* reader, const std::string& path, std::uint64_t limit,
                       const std::string& tooLarge, Sink sink) {
    char buffer[1 << 16];
    std::uint64_t total = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(reader, buffer, sizeof buffer);
        if (n == 0) {
            return total;
        }
        if (n < 0) {
            throw jarReader::failure(reader, path, "an entry is damaged");
        }
        total += static_cast<std::uint64_t>(n);
        if (total > limit) {
            throw std::runtime_error(tooLarge);
        }
        sink(buffer, static_cast<std::size_t>(n));
    }
}

/// While alive, local time is UTC, in which every time of a zip entry exists exactly once: libzip
/// turns each entry's time into seconds at the reading and back at the writing through local
/// time, where an hour of a change to summer time has no times (it would move them by an hour).
/// No other thread of the tool runs meanwhile.
class UtcTime {
public:
    UtcTime() {
        const char* tz = std::getenv("TZ");
        if (tz) {
            previous = tz;
        }
        had = tz != nullptr;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    ~UtcTime() {
        if (had) {
            ::setenv("TZ", previous.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    UtcTime(const UtcTime&) = delete;
    UtcTime& operator=(const UtcTime&) = delete;

private:
    std::string previous;
    bool had = false;
};

/// An archive that libzip has open, discarded unless closed.
struct ZipArchive {
    zip_t* archive = nullptr;
    ~ZipArchive() {
        if (archive) {
            zip_discard(archive);
        }
    }
};

/// The bytes of a file as libzip reads an entry's new data: its size, and nothing else of the
/// file (libzip's own file source also gives the file's mode, which would replace the entry's).
class FileSource {
public:
    /// A source owned by archive from then on. Throws std::runtime_error "cannot read PATH"
    /// for a file that it cannot read.
    static zip_source_t* open(zip_t* archive, const std::string& path) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        auto* source = new FileSource(path, size);
        zip_source_t* made = error ? nullptr : zip_source_function(archive, call, source);
        if (!made) {
            delete source;
            throw std::runtime_error("cannot read " + path);
        }
        return made;
    }

private:
    FileSource(std::string file, std::uint64_t bytes) : path(std::move(file)), size(bytes) {
        zip_error_init(&error);
    }
    ~FileSource() { zip_error_fini(&error); }

    static zip_int64_t call(void* state, void* data, zip_uint64_t length,
                            zip_source_cmd_t command) {
        auto* self = static_cast<FileSource*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            self->in.open(self->path, std::ios::binary);
            return self->in ? 0 : self->fail(ZIP_ER_OPEN);
        case ZIP_SOURCE_READ:
            self->in.read(static_cast<char*>(data), static_cast<std::streamsize>(length));
            return self->in.bad() ? self->fail(ZIP_ER_READ) : self->in.gcount();
        case ZIP_SOURCE_CLOSE: self->in.close(); return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error);
            if (!stat) {
                return -1;
            }
            zip_stat_init(stat);
            stat->size = self->size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, length);
        case ZIP_SOURCE_FREE: delete self; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: return self->fail(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t fail(int code) {
        zip_error_set(&error, code, code == ZIP_ER_OPNOTSUPP ? 0 : errno);
        return -1;
    }

    std::string path;
    std::uint64_t size;
    std::ifstream in;
    zip_error_t error;
};

bool isRegularFile(archive_entry* entry, const std::string& name) {
    return archive_entry_filetype(entry) == AE_IFREG && !name.empty() && name.back() != '/';
}

std::string limitText(std::uint64_t limit) {
    return limit >= (std::uint64_t(1) << 30) ? std::to_string(limit >> 30) + " GiB"
                                             : std::to_string(limit >> 20) + " MiB";
}

} // namespace

std::vector<Native> read(const std::string& path) {
    const Reader reader = jarReader::open(path);
    std::vector<Native> natives;
    while (archive_entry* entry = next(reader.get(), path)) {
        const std::string name = nameOf(entry);
        if (!isRegularFile(entry, name) || archive_entry_is_encrypted(entry)) {
            continue;
        }
        std::string data;
        readData(reader.get(), path, 8, data);
        if (!startsAsMachO(data)) {
            continue;
        }
        Native native{name, 0, {}, {}, true};
        readData(reader.get(), path, examinedLimit + 1, data);
        native.size = data.size();
        if (data.size() > examinedLimit) {
            // The size of the rest is only known from the directory, which may claim anything.
            native.examined = false;
            native.size = archive_entry_size_is_set(entry)
                              ? static_cast<std::uint64_t>(archive_entry_size(entry))
                              : data.size();
            data.resize(prefixSize);
            data.shrink_to_fit();
        }
        std::istringstream in(data);
        native.header = readBinaryHeader(in);
        if (native.examined) {
            native.signature = readCodeSignature(in, native.header);
        }
        natives.push_back(std::move(native));
    }
    return natives;
}

void extract(const std::string& path, const std::map<std::string, std::string>& files) {
    const Reader reader = jarReader::open(path);
    std::size_t done = 0;
    while (archive_entry* entry = next(reader.get(), path)) {
        const std::string name = nameOf(entry);
        const auto file = files.find(name);
        if (file == files.end() || !isRegularFile(entry, name)) {
            continue;
        }
        const std::string shown = path + " (" + name + ")";
        if (archive_entry_is_encrypted(entry)) {
            throw std::runtime_error("cannot extract " + shown + ": it is encrypted");
        }
        std::error_code error;
        if (fs::exists(fs::symlink_status(file->second, error))) {
            throw std::runtime_error("cannot extract " + shown + ": " + file->second + " exists");
        }
        std::ofstream out(file->second, std::ios::binary | std::ios::trunc);
        copyData(reader.get(), path, extractedLimit,
                 "cannot extract " + shown + ": it is larger than " + limitText(extractedLimit),
                 [&](const char* bytes, std::size_t n) {
                     out.write(bytes, static_cast<std::streamsize>(n));
                 });
        out.close();
        if (!out) {
            throw std::runtime_error("cannot write " + file->second);
        }
        ++done;
    }
    if (done != files.size()) {
        for (const auto& file : files) {
            if (!fs::exists(file.second)) {
                throw std::runtime_error("cannot extract " + path + " (" + file.first +
                                         "): the jar holds no such file");
            }
        }
    }
}

bool isSigned(const std::string& path) {
    const Reader reader = jarReader::open(path);
    while (archive_entry* entry = next(reader.get(), path)) {
        std::string name = nameOf(entry);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // As the JVM finds them: directly in META-INF.
        if (name.size() > 12 && name.compare(0, 9, "META-INF/") == 0 &&
            name.find('/', 9) == std::string::npos &&
            name.compare(name.size() - 3, 3, ".SF") == 0) {
            return true;
        }
    }
    return false;
}

void rewrite(const std::string& path, const std::map<std::string, std::string>& replacements,
             const std::string& output) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(output, error))) {
        throw std::runtime_error("cannot write " + output + ": it exists");
    }
    struct Removal {
        const std::string& output;
        bool keep = false;
        ~Removal() {
            if (!keep) {
                std::error_code ignored;
                fs::remove(output, ignored);
            }
        }
    } removal{output};
    // libzip changes an archive in place, through a temporary file beside it that it renames
    // over it: a copy of the jar, then, is what it changes.
    fs::copy_file(path, output, error);
    if (error) {
        throw std::runtime_error("cannot write " + output + ": " + error.message());
    }
    const UtcTime utc;
    ZipArchive zip;
    int code = 0;
    zip.archive = zip_open(output.c_str(), 0, &code);
    if (!zip.archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        const std::string text = zip_error_strerror(&reason);
        zip_error_fini(&reason);
        throw std::runtime_error("cannot read " + path + " as a jar: " + text);
    }
    const auto writeFailure = [&] {
        return std::runtime_error("cannot write " + output + ": " + zip_strerror(zip.archive));
    };
    // Checked between the pieces that libzip copies.
    zip_register_cancel_callback_with_state(
        zip.archive, [](zip_t*, void*) { return interrupts::caught() != 0 ? 1 : 0; }, nullptr,
        nullptr);
    std::set<std::string> replaced;
    const zip_int64_t count = zip_get_num_entries(zip.archive, 0);
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        // The name's bytes, and the name as UTF-8 where the jar does not say it is.
        auto replacement = replacements.end();
        std::string name;
        for (const zip_flags_t encoding : {ZIP_FL_ENC_RAW, ZIP_FL_ENC_GUESS}) {
            const char* text = zip_get_name(zip.archive, index, encoding);
            if (text && replacement == replacements.end()) {
                name = text;
                replacement = replacements.find(name);
            }
        }
        if (replacement == replacements.end() || name.empty() || name.back() == '/') {
            continue;
        }
        zip_stat_t stat;
        if (zip_stat_index(zip.archive, index, 0, &stat) != 0) {
            throw std::runtime_error("cannot read " + path +
                                     " as a jar: " + zip_strerror(zip.archive));
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            throw std::runtime_error("cannot write " + path + " anew: its entry " + name +
                                     " is encrypted");
        }
        zip_source_t* source = FileSource::open(zip.archive, replacement->second);
        if (zip_file_replace(zip.archive, index, source, 0) != 0) {
            zip_source_free(source);
            throw writeFailure();
        }
        // The entry as it was but for its bytes: its method (a jar's entries are stored or
        // deflated) and its time, which libzip would otherwise take as now.
        const bool stored = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE;
        if (zip_set_file_compression(zip.archive, index, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     0) != 0 ||
            ((stat.valid & ZIP_STAT_MTIME) &&
             zip_file_set_mtime(zip.archive, index, stat.mtime, 0) != 0)) {
            throw writeFailure();
        }
        replaced.insert(replacement->first);
    }
    if (replaced.size() != replacements.size()) {
        throw std::runtime_error("cannot write " + path +
                                 " anew: it does not hold every entry to replace");
    }
    interrupts::check();
    if (zip_close(zip.archive) != 0) {
        interrupts::check();
        throw writeFailure();
    }
    zip.archive = nullptr;
    removal.keep = true;
}

} // namespace tool::jarNatives
