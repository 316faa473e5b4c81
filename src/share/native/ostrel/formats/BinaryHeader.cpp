/*
 * Recognises ELF, thin Mach-O and universal Mach-O files by their first bytes and tells whether
 * the file is long enough for what its headers claim. readBinaryHeader tries the formats in that
 * order, has the numeric fields turned into names, and leaves the judgement of length to
 * elfComplete and readMachO. The result is a plain value: find, architectures and describe work on
 * its slices and need no stream. Offsets and sizes from the file are checked against the real size
 * before anything is read through them.
 */
#include "formats/BinaryHeader.h"

#include <cstdint>
#include <istream>

#include "formats/Bytes.h"

namespace tool {

namespace {

using bytes::get;
using bytes::inside;
using bytes::readAt;

// Uses the same names as machCpu for the same processors, so that find() takes one spelling for
// both formats. is64 matters only for RISC-V, which has one number for both widths. An unknown
// number stays visible in decimal: 0x2A gives "ELF machine 42".
std::string elfMachine(std::uint64_t machine, bool is64) {
    switch (machine) {
    case 0x03: return "i386";
    case 0x08: return "mips";
    case 0x14: return "ppc";
    case 0x15: return "ppc64";
    case 0x28: return "arm";
    case 0x3E: return "x86-64";
    case 0xB7: return "arm64";
    case 0xF3: return is64 ? "riscv64" : "riscv32";
    default: return "ELF machine " + std::to_string(machine);
    }
}

// Set on top of a 32-bit CPU type to make its 64-bit one: 7 is i386, 0x01000007 is x86-64.
const std::uint32_t cpuArch64 = 0x01000000;

std::string machCpu(std::uint32_t type, std::uint32_t subtype) {
    switch (type) {
    case 7: return "i386";
    case 7 | cpuArch64: return "x86-64";
    case 12: return "arm";
    // The subtype's high byte holds flags, so only the low byte is compared: 0x80000002 is still
    // arm64e.
    case 12 | cpuArch64: return (subtype & 0xFF) == 2 ? "arm64e" : "arm64";
    case 12 | 0x02000000: return "arm64_32";
    case 18: return "ppc";
    case 18 | cpuArch64: return "ppc64";
    default: return "Mach-O CPU type " + std::to_string(type);
    }
}

BinaryHeader::Kind machKind(std::uint64_t fileType) {
    switch (fileType) {
    case 2: return BinaryHeader::Kind::Executable;
    case 6: return BinaryHeader::Kind::SharedLibrary;
    default: return BinaryHeader::Kind::Other;
    }
}

/// The size of the file that in is open on.
std::uint64_t sizeOf(std::istream& in) {
    // An earlier read that met the end leaves the stream failed, and seekg would then do nothing.
    // The position is left at the end, so whoever reads next has to seek.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

/// A thin Mach-O header at the start of bytes, or false. complete: whether the header and its
/// load commands lie inside the sliceSize bytes that the slice has.
bool readMachO(const std::string& bytes, std::uint64_t sliceSize, BinaryHeader::Slice& slice,
               bool& complete) {
    if (bytes.size() < 16) {
        return false;
    }
    // The magic is always read as little-endian, so its value reveals the byte order: the bytes CF
    // FA ED FE give 0xFEEDFACF, a little-endian file, while FE ED FA CF give 0xCFFAEDFE, a
    // big-endian one.
    const std::uint64_t little = get(bytes, 0, 4, false);
    bool bigEndian;
    if (little == 0xFEEDFACE || little == 0xFEEDFACF) {
        bigEndian = false;
    } else if (little == 0xCEFAEDFE || little == 0xCFFAEDFE) {
        bigEndian = true;
    } else {
        return false;
    }
    slice.architecture = machCpu(static_cast<std::uint32_t>(get(bytes, 4, 4, bigEndian)),
                                 static_cast<std::uint32_t>(get(bytes, 8, 4, bigEndian)));
    slice.kind = machKind(get(bytes, 12, 4, bigEndian));
    const std::uint64_t headerSize = little == 0xFEEDFACF || little == 0xCFFAEDFE ? 32 : 28;
    // The size test guards the read at 20, which needs 24 bytes. A 64-bit header with 1000 bytes
    // of load commands needs a slice of at least 1032 bytes.
    complete = bytes.size() >= 24 && inside(0, headerSize, sliceSize) &&
               inside(headerSize, get(bytes, 20, 4, bigEndian), sliceSize);
    return true;
}

/// Whether an ELF file's header, its program header table and the segments that a loader maps
/// lie inside its size bytes; start holds its first 64 bytes (or all of it).
bool elfComplete(std::istream& in, const std::string& start, std::uint64_t size) {
    // The caller must have made sure that start reaches these two bytes; readBinaryHeader returns
    // earlier for fewer than 20.
    const bool is64 = start[4] == 2;
    const bool bigEndian = start[5] == 2;
    if (size < (is64 ? 64u : 52u) || start.size() < (is64 ? 64u : 52u)) {
        return false;
    }
    const std::uint64_t tableAt = get(start, is64 ? 32 : 28, is64 ? 8 : 4, bigEndian);
    const std::uint64_t entrySize = get(start, is64 ? 54 : 42, 2, bigEndian);
    const std::uint64_t count = get(start, is64 ? 56 : 44, 2, bigEndian);
    // Without program headers, as in a relocatable object, there are no segments to check.
    if (count == 0) {
        return true;
    }
    // Both factors are 16-bit fields, so their product cannot overflow 64 bits.
    if (!inside(tableAt, entrySize * count, size)) {
        return false;
    }
    // Smaller entries are none that a loader reads; a larger table is not examined.
    if (entrySize < (is64 ? 56u : 32u) || entrySize * count > (1u << 20)) {
        return true;
    }
    const std::string table = readAt(in, tableAt, static_cast<std::size_t>(entrySize * count));
    if (table.size() != entrySize * count) {
        return false;
    }
    const std::uint64_t load = 1;
    for (std::uint64_t i = 0; i != count; ++i) {
        const std::size_t entry = static_cast<std::size_t>(i * entrySize);
        if (get(table, entry, 4, bigEndian) != load) {
            continue;
        }
        // The fields lie inside the table because entries shorter than 56 or 32 bytes were turned
        // away above.
        const std::uint64_t offset = get(table, entry + (is64 ? 8 : 4), is64 ? 8 : 4, bigEndian);
        // The size in the file, not in memory: a segment may be larger once loaded, its rest
        // filled with zeros, without the file being cut short.
        const std::uint64_t fileSize =
            get(table, entry + (is64 ? 32 : 16), is64 ? 8 : 4, bigEndian);
        if (!inside(offset, fileSize, size)) {
            return false;
        }
    }
    return true;
}

const char* kindName(BinaryHeader::Format format, BinaryHeader::Kind kind) {
    switch (kind) {
    case BinaryHeader::Kind::Executable: return "executable";
    case BinaryHeader::Kind::SharedLibrary:
        return format == BinaryHeader::Format::Elf ? "shared library" : "dynamic library";
    default: return "file";
    }
}

} // namespace

// Names must match exactly: "arm64" does not find an "arm64e" slice. The pointer leads into slices
// and is valid only as long as that vector is unchanged.
const BinaryHeader::Slice* BinaryHeader::find(const std::string& architecture) const {
    for (const Slice& slice : slices) {
        if (slice.architecture == architecture) {
            return &slice;
        }
    }
    return nullptr;
}

std::string BinaryHeader::architectures() const {
    std::string text;
    for (const Slice& slice : slices) {
        text += (text.empty() ? "" : ", ") + slice.architecture;
    }
    return text;
}

std::string BinaryHeader::describe() const {
    if (truncated) {
        // Describes a copy with truncated off, so the recursion goes one level deep. A header
        // without slices must not take that way, since describe reads slices.front() for a thin
        // file.
        const std::string whole = slices.empty()
                                      ? (format == Format::Elf ? "an ELF file" : "a Mach-O file")
                                      : BinaryHeader{format, slices, false}.describe();
        return whole + ", cut short (its headers reach past its end)";
    }
    switch (format) {
    case Format::Elf:
    case Format::MachO: {
        // Relies on readBinaryHeader, which stores one slice for each ELF or thin Mach-O header
        // that is not truncated.
        const Slice& slice = slices.front();
        const std::string kind = kindName(format, slice.kind);
        return (format == Format::Elf ? "an ELF " : "a Mach-O ") + kind + " for " +
               slice.architecture;
    }
    case Format::UniversalMachO: {
        std::string text = "a universal Mach-O file for ";
        for (std::size_t i = 0; i != slices.size(); ++i) {
            text += (i ? ", " : "") + slices[i].architecture + " (" +
                    kindName(format, slices[i].kind) + ")";
        }
        return slices.empty() ? "a universal Mach-O file without architectures" : text;
    }
    default: return "neither an ELF nor a Mach-O file";
    }
}

bool startsAsMachO(const std::string& first) {
    if (first.size() < 8) {
        return false;
    }
    // Thin files are accepted in either byte order, so both spellings of their magic appear here;
    // the universal magic is big-endian only.
    switch (get(first, 0, 4, true)) {
    case 0xFEEDFACE:
    case 0xFEEDFACF:
    case 0xCEFAEDFE:
    case 0xCFFAEDFE: return true;
    case 0xCAFEBABE:
    case 0xCAFEBABF: {
        // A universal binary counts its architectures here; a class file has its version, 45
        // or more.
        const std::uint64_t count = get(first, 4, 4, true);
        // A Java 8 class file has 52 in this word and is refused.
        return count > 0 && count < 45;
    }
    default: return false;
    }
}

BinaryHeader readBinaryHeader(std::istream& in) {
    BinaryHeader header;
    const std::uint64_t size = sizeOf(in);
    // 64 bytes hold the longest header examined here, that of a 64-bit ELF file; a shorter file
    // gives a shorter string.
    const std::string start = readAt(in, 0, 64);
    // The literal is in two parts because "\x7FE" would take the E as another hexadecimal digit.
    if (start.size() >= 4 && start.compare(0, 4,
                                           "\x7F"
                                           "ELF") == 0) {
        header.format = BinaryHeader::Format::Elf;
        // The machine field occupies bytes 18 and 19, so a shorter file cannot name its
        // architecture and gets no slice.
        if (start.size() < 20) {
            header.truncated = true;
            return header;
        }
        const bool is64 = start[4] == 2;
        const bool bigEndian = start[5] == 2;
        BinaryHeader::Slice slice;
        slice.architecture = elfMachine(get(start, 18, 2, bigEndian), is64);
        const std::uint64_t type = get(start, 16, 2, bigEndian);
        slice.kind = type == 3   ? BinaryHeader::Kind::SharedLibrary
                     : type == 2 ? BinaryHeader::Kind::Executable
                                 : BinaryHeader::Kind::Other;
        slice.size = size;
        header.slices.push_back(slice);
        // The slice is stored even when the file is cut short, so that describe can still name the
        // architecture.
        header.truncated = !elfComplete(in, start, size);
        return header;
    }
    BinaryHeader::Slice thin;
    bool complete = true;
    if (readMachO(start, size, thin, complete)) {
        thin.size = size;
        header.format = BinaryHeader::Format::MachO;
        header.slices.push_back(thin);
        header.truncated = !complete;
        return header;
    }
    if (start.size() < 8) {
        return header;
    }
    const std::uint64_t magic = get(start, 0, 4, true);
    const std::uint64_t count = get(start, 4, 4, true);
    // A Java class file starts with the same magic; its next word, the class file version, is
    // 45 or more, while universal files hold a handful of architectures.
    if ((magic != 0xCAFEBABE && magic != 0xCAFEBABF) || count >= 45) {
        return header;
    }
    const bool wide = magic == 0xCAFEBABF;
    // The wide form has 8-byte offsets and sizes, which moves the size from byte 12 to byte 16 of
    // the entry.
    const std::size_t entrySize = wide ? 32 : 20;
    const std::string table = readAt(in, 8, entrySize * count);
    if (table.size() != entrySize * count) {
        return header;
    }
    header.format = BinaryHeader::Format::UniversalMachO;
    for (std::size_t i = 0; i != count; ++i) {
        const std::size_t at = i * entrySize;
        BinaryHeader::Slice slice;
        // The table is big-endian whatever the byte order of the slices, and the architecture
        // comes from it, not from the slice's own header.
        slice.architecture = machCpu(static_cast<std::uint32_t>(get(table, at, 4, true)),
                                     static_cast<std::uint32_t>(get(table, at + 4, 4, true)));
        const std::uint64_t offset = get(table, at + 8, wide ? 8 : 4, true);
        const std::uint64_t length = get(table, at + (wide ? 16 : 12), wide ? 8 : 4, true);
        slice.offset = offset;
        slice.size = length;
        BinaryHeader::Slice inner;
        bool innerComplete = true;
        // A slice that reaches past the end is still listed, with kind Other, and marks the whole
        // file as truncated.
        if (!inside(offset, length, size)) {
            header.truncated = true;
        } else if (readMachO(readAt(in, offset, 32), length, inner, innerComplete)) {
            slice.kind = inner.kind;
            header.truncated = header.truncated || !innerComplete;
        }
        header.slices.push_back(slice);
    }
    return header;
}

} // namespace tool
