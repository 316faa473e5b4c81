/*
 * Checks how tool::readBinaryHeader names ELF, Mach-O and universal Mach-O files, and how it
 * reports a file that ends before its own headers say. The helpers compose minimal images in
 * memory: put writes one integer field, elf and machO lay out a single header, and universal wraps
 * Mach-O slices in a big-endian table. The tests feed such images, whole or cut, through a string
 * stream and compare describe() with an exact sentence, so a change of its wording needs a change
 * here.
 */
#include "formats/BinaryHeader.h"

#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Writes the low size bytes of value at offset at, growing the string with zeros when the field
// lies past its end. Bytes are taken from the least significant up: 0xB7 in two bytes becomes B7
// 00, or 00 B7 when bigEndian.
void put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size,
         bool bigEndian) {
    if (bytes.size() < at + size) {
        bytes.resize(at + size, '\0');
    }
    for (std::size_t i = 0; i != size; ++i) {
        bytes[at + (bigEndian ? size - 1 - i : i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::string elf(std::uint16_t machine, std::uint16_t type, bool bigEndian = false) {
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x7F escape.
    std::string bytes = "\x7F"
                        "ELF";
    bytes += '\2';
    bytes += bigEndian ? '\2' : '\1';
    put(bytes, 16, type, 2, bigEndian);
    put(bytes, 18, machine, 2, bigEndian);
    // Sixty-four bytes make a whole 64-bit header. Its program header count stays zero, so no
    // segment can reach past the end.
    bytes.resize(64, '\0');
    return bytes;
}

// The count and size of the load commands stay zero, so the 32-byte header is a complete file by
// itself.
std::string machO(std::uint32_t cpu, std::uint32_t subtype, std::uint32_t fileType) {
    std::string bytes;
    put(bytes, 0, 0xFEEDFACF, 4, false);
    put(bytes, 4, cpu, 4, false);
    put(bytes, 8, subtype, 4, false);
    put(bytes, 12, fileType, 4, false);
    bytes.resize(32, '\0');
    return bytes;
}

struct Arch {
    std::uint32_t cpu;
    std::uint32_t subtype;
    std::uint32_t fileType;
};

/// A universal file whose slices lie at 4096, 8192, ...
std::string universal(std::initializer_list<Arch> archs, bool wide = false) {
    std::string bytes;
    put(bytes, 0, wide ? 0xCAFEBABF : 0xCAFEBABE, 4, true);
    put(bytes, 4, archs.size(), 4, true);
    std::size_t i = 0;
    for (const Arch& arch : archs) {
        // Entries follow the 8-byte table header and take 20 bytes, or 32 when offsets and sizes
        // are 64-bit: the second one starts at 28 or at 40.
        const std::size_t entry = 8 + i * (wide ? 32 : 20);
        const std::uint64_t offset = 4096 * (i + 1);
        put(bytes, entry, arch.cpu, 4, true);
        put(bytes, entry + 4, arch.subtype, 4, true);
        put(bytes, entry + 8, offset, wide ? 8 : 4, true);
        const std::string slice = machO(arch.cpu, arch.subtype, arch.fileType);
        put(bytes, entry + (wide ? 16 : 12), slice.size(), wide ? 8 : 4, true);
        // Pads up to the slice's offset. The table must end before 4096, or later entries would be
        // written over the first slice.
        bytes.resize(offset, '\0');
        bytes += slice;
        ++i;
    }
    return bytes;
}

const std::uint32_t x86_64 = 0x01000007;
const std::uint32_t arm64 = 0x0100000C;

// A Java class file shares its magic with a universal file, and its version 0x3D sits where the
// slice count would be, as if 61 slices followed; it must still be neither. The table cut short
// announces two entries, which need 48 bytes, and has 20.
TEST(BinaryHeaderTest, FormatsArchitecturesAndKinds) {
    const struct {
        const char* what;
        std::string bytes;
        std::string description;
    } cases[] = {
        {"ELF library", elf(0x3E, 3), "an ELF shared library for x86-64"},
        {"ELF executable", elf(0xB7, 2), "an ELF executable for arm64"},
        {"big-endian ELF", elf(0x15, 3, true), "an ELF shared library for ppc64"},
        {"ELF object file", elf(0x3E, 1), "an ELF file for x86-64"},
        {"Mach-O library", machO(arm64, 0, 6), "a Mach-O dynamic library for arm64"},
        {"Mach-O arm64e", machO(arm64, 0x80000002, 6), "a Mach-O dynamic library for arm64e"},
        {"Mach-O executable", machO(x86_64, 3, 2), "a Mach-O executable for x86-64"},
        {"universal", universal({{x86_64, 3, 6}, {arm64, 0, 6}}),
         "a universal Mach-O file for x86-64 (dynamic library), arm64 (dynamic library)"},
        {"universal, 64-bit table", universal({{arm64, 0, 2}}, true),
         "a universal Mach-O file for arm64 (executable)"},
        {"a Java class file", std::string("\xCA\xFE\xBA\xBE\x00\x00\x00\x3D", 8),
         "neither an ELF nor a Mach-O file"},
        {"a universal table cut short", universal({{x86_64, 3, 6}, {arm64, 0, 6}}).substr(0, 20),
         "neither an ELF nor a Mach-O file"},
        {"text", "#!/bin/sh\n", "neither an ELF nor a Mach-O file"},
        {"empty", "", "neither an ELF nor a Mach-O file"},
        {"three bytes of ELF magic",
         "\x7F"
         "EL",
         "neither an ELF nor a Mach-O file"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(c.description, tool::readBinaryHeader(in).describe()) << c.what;
    }
}

TEST(BinaryHeaderTest, SliceOfAUniversalFileWhoseHeaderIsMissing) {
    // The table promises a slice beyond the end of the file: its kind is unknown, not a guess.
    std::string bytes = universal({{arm64, 0, 6}});
    // With its one 32-byte slice the file is 4128 bytes long; 4096 keeps the whole table and drops
    // just the slice.
    bytes.resize(4096);
    std::istringstream in(bytes);
    const tool::BinaryHeader header = tool::readBinaryHeader(in);
    EXPECT_EQ("a universal Mach-O file for arm64 (file), cut short (its headers reach past its "
              "end)",
              header.describe());
    EXPECT_TRUE(header.truncated);
    ASSERT_NE(nullptr, header.find("arm64"));
    EXPECT_EQ(nullptr, header.find("x86-64"));
}

/// An ELF library for x86-64 with one loaded segment at offset 0x1000 of 0x800 bytes, its
/// program header table after its header, and the file as long as that segment needs.
std::string elfWithSegment(bool is64) {
    std::string bytes = "\x7F"
                        "ELF";
    bytes += is64 ? '\2' : '\1';
    bytes += '\1';
    put(bytes, 16, 3, 2, false);
    put(bytes, 18, is64 ? 0x3E : 0x03, 2, false);
    const std::size_t headerSize = is64 ? 64 : 52;
    const std::size_t entrySize = is64 ? 56 : 32;
    // The table starts right after the header, so headerSize is both the offset stored here and
    // the place where the entry is written below.
    put(bytes, is64 ? 32 : 28, headerSize, is64 ? 8 : 4, false);
    put(bytes, is64 ? 54 : 42, entrySize, 2, false);
    put(bytes, is64 ? 56 : 44, 1, 2, false);
    put(bytes, headerSize, 1, 4, false); // PT_LOAD
    put(bytes, headerSize + (is64 ? 8 : 4), 0x1000, is64 ? 8 : 4, false);
    put(bytes, headerSize + (is64 ? 32 : 16), 0x800, is64 ? 8 : 4, false);
    bytes.resize(0x1800, '\0');
    return bytes;
}

// A library cut short (a failed copy, a full disk) names the headers it has, which lie.
TEST(BinaryHeaderTest, HeadersThatReachPastTheEndOfTheFile) {
    const std::string cut = ", cut short (its headers reach past its end)";
    std::string machOCommands = machO(arm64, 0, 6);
    // Offset 20 holds the total size of the load commands: 32 + 72 = 104 bytes are promised, 32
    // are present.
    put(machOCommands, 20, 72, 4, false); // load commands that are not there
    // The cuts fall at different depths. Forty bytes still hold the type and machine at 16 to 19;
    // ten do not, so just the format is named. A hundred end inside the program header entry at 64
    // to 119, and 0x17ff is one byte short of the segment's end at 0x1800.
    const struct {
        const char* what;
        std::string bytes;
        std::string description;
    } cases[] = {
        {"a whole 64-bit ELF library", elfWithSegment(true), "an ELF shared library for x86-64"},
        {"a whole 32-bit ELF library", elfWithSegment(false), "an ELF shared library for i386"},
        {"an ELF library of 40 bytes", elf(0x3E, 3).substr(0, 40),
         "an ELF shared library for x86-64" + cut},
        {"an ELF library of 10 bytes", elf(0x3E, 3).substr(0, 10), "an ELF file" + cut},
        {"an ELF library without its program headers", elfWithSegment(true).substr(0, 100),
         "an ELF shared library for x86-64" + cut},
        {"an ELF library without the end of its segment", elfWithSegment(true).substr(0, 0x17ff),
         "an ELF shared library for x86-64" + cut},
        {"a 32-bit ELF library without its segment", elfWithSegment(false).substr(0, 0x1000),
         "an ELF shared library for i386" + cut},
        {"a Mach-O header of 20 bytes", machO(arm64, 0, 6).substr(0, 20),
         "a Mach-O dynamic library for arm64" + cut},
        {"a Mach-O library without its load commands", machOCommands,
         "a Mach-O dynamic library for arm64" + cut},
        {"a universal file whose last slice is cut",
         universal({{x86_64, 3, 6}, {arm64, 0, 6}}).substr(0, 8192 + 16),
         "a universal Mach-O file for x86-64 (dynamic library), arm64 (file)" + cut},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        const tool::BinaryHeader header = tool::readBinaryHeader(in);
        EXPECT_EQ(c.description, header.describe()) << c.what;
        // Takes the expected flag from the expected sentence, so truncated and describe() must
        // agree for whole files as well as cut ones.
        EXPECT_EQ(c.description.find(cut) != std::string::npos, header.truncated) << c.what;
    }
}

} // namespace
