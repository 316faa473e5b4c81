// Through libarchive, as jars are read everywhere else (Jar.cpp): its seekable zip reader reads
// the central directory, and its zip writer writes each entry stored or deflated as asked.
// libarchive writes each file's CRC and sizes in a data descriptor after its data: readers
// through the central directory (the JVM's class loader, jar, libarchive) read that as any
// other entry.
#include "formats/JarNatives.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "cli/Interrupts.h"

namespace fs = std::filesystem;

namespace tool::jarNatives {

namespace {

/// What a larger entry has read of it: its header, and a universal file's table of slices.
constexpr std::size_t prefixSize = 1 << 16;

using Reader = std::unique_ptr<archive, int (*)(archive*)>;
using Writer = std::unique_ptr<archive, int (*)(archive*)>;

/// "cannot read PATH as a jar: " and the library's reason, or fallback without one.
std::runtime_error readFailure(archive* reader, const std::string& path, const char* fallback) {
    const char* text = reader ? archive_error_string(reader) : nullptr;
    return std::runtime_error("cannot read " + path + " as a jar: " + (text ? text : fallback));
}

Reader open(const std::string& path) {
    Reader reader(archive_read_new(), archive_read_free);
    if (!reader) {
        throw readFailure(nullptr, path, "out of memory");
    }
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
        throw readFailure(reader.get(), path, "the archive library cannot open it");
    }
    return reader;
}

/// The next entry, or null at the end.
archive_entry* next(archive* reader, const std::string& path) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) {
        return nullptr;
    }
    if (status == ARCHIVE_FATAL || !entry) {
        throw readFailure(reader, path, "its directory is damaged");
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
            throw readFailure(reader, path, "an entry is damaged");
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
            throw readFailure(reader, path, "an entry is damaged");
        }
        total += static_cast<std::uint64_t>(n);
        if (total > limit) {
            throw std::runtime_error(tooLarge);
        }
        sink(buffer, static_cast<std::size_t>(n));
    }
}

/// While alive, this thread's character type is UTF-8 where the system has such a locale: the
/// library converts a name to and from the thread's locale, and with the zip's flag for UTF-8
/// names kept, a jar's names then keep their bytes, which the JVM reads as UTF-8. Without one, it
/// writes their bytes without the flag.
class Utf8Names {
public:
    Utf8Names() {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
            utf8 = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
            if (utf8) {
                previous = uselocale(utf8);
                return;
            }
        }
    }
    ~Utf8Names() {
        if (utf8) {
            uselocale(previous);
            freelocale(utf8);
        }
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t utf8 = static_cast<locale_t>(0);
    locale_t previous = static_cast<locale_t>(0);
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
    const Reader reader = open(path);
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
    const Reader reader = open(path);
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
    const Reader reader = open(path);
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
    const Utf8Names names;
    const Reader reader = open(path);
    const Writer writer(archive_write_new(), archive_write_free);
    const auto writeFailure = [&](const char* fallback) {
        const char* text = writer ? archive_error_string(writer.get()) : nullptr;
        return std::runtime_error("cannot write " + output + ": " + (text ? text : fallback));
    };
    if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
        archive_write_open_filename(writer.get(), output.c_str()) != ARCHIVE_OK) {
        throw writeFailure("the archive library cannot create it");
    }
    const std::string tooLarge = "cannot write " + path +
                                 " anew: its entries inflate to more than " +
                                 limitText(rewrittenLimit);
    std::uint64_t total = 0;
    std::size_t replaced = 0;
    while (archive_entry* entry = next(reader.get(), path)) {
        interrupts::check();
        const std::string name = nameOf(entry);
        if (archive_entry_is_encrypted(entry)) {
            throw std::runtime_error("cannot write " + path + " anew: its entry " + name +
                                     " is encrypted");
        }
        // The reader names the method of the entry it is at.
        const char* format = archive_format_name(reader.get());
        const bool stored = format && std::string(format).find("uncompressed") != std::string::npos;
        if ((stored ? archive_write_zip_set_compression_store(writer.get())
                    : archive_write_zip_set_compression_deflate(writer.get())) != ARCHIVE_OK) {
            throw writeFailure("it cannot choose the compression");
        }
        const auto replacement = replacements.find(name);
        const bool replacing = replacement != replacements.end() && isRegularFile(entry, name);
        std::ifstream in;
        if (replacing) {
            in.open(replacement->second, std::ios::binary);
            const std::uintmax_t size = fs::file_size(replacement->second, error);
            if (!in || error) {
                throw std::runtime_error("cannot read " + replacement->second);
            }
            total += size;
            if (total > rewrittenLimit) {
                throw std::runtime_error(tooLarge);
            }
            archive_entry_set_size(entry, static_cast<la_int64_t>(size));
            ++replaced;
        }
        // A warning: a name that this locale cannot convert, written as it is.
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            throw writeFailure("it cannot write an entry's header");
        }
        const auto sink = [&](const char* bytes, std::size_t n) {
            if (archive_write_data(writer.get(), bytes, n) != static_cast<la_ssize_t>(n)) {
                throw writeFailure("it cannot write an entry");
            }
        };
        if (replacing) {
            char buffer[1 << 16];
            while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
                sink(buffer, static_cast<std::size_t>(in.gcount()));
            }
            if (in.bad()) {
                throw std::runtime_error("cannot read " + replacement->second);
            }
        } else {
            total += copyData(reader.get(), path, rewrittenLimit - total, tooLarge, sink);
        }
    }
    if (replaced != replacements.size()) {
        throw std::runtime_error("cannot write " + path +
                                 " anew: it does not hold every entry to replace");
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        throw writeFailure("it cannot finish it");
    }
    removal.keep = true;
}

} // namespace tool::jarNatives
