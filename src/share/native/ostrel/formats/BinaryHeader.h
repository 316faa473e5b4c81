#ifndef OSTREL_BINARYHEADER_H
#define OSTREL_BINARYHEADER_H

// formats/: readers and writers of the files that a bundle holds, shared by every command: the
// headers of executables and libraries (BinaryHeader), Info.plist (InfoPlist, its DocumentType
// declarations), property lists (PlistValue, read and written by PropertyList through libplist;
// BinaryPlist measures a binary one first), icons (Icns, of a PngImage that stb decodes, scales
// and encodes), SHA-256 digests (Sha256, from the system's cryptographic library), jars (Jar,
// through the system's archive library; their manifests, JarManifest, and multi-release entries,
// MultiRelease) and what the tool reads of class files (ClassFile). The libraries stay in the
// platform layer. They know nothing of the command line and may use cli/ only.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tool {

/// What the header of an executable file says: its format and, for each architecture it holds
/// code for, the architecture's name and the kind of file. Parsed from bytes alone, so that
/// Mach-O files are read on any system, and ELF files on macOS.
struct BinaryHeader {
    enum class Format { Unknown, Elf, MachO, UniversalMachO };
    enum class Kind { Other, Executable, SharedLibrary };

    struct Slice {
        std::string architecture; ///< "x86-64", "arm64", "arm64e", "i386", ...
        Kind kind = Kind::Other;
        /// Where its code lies in the file: all of a thin file, a universal file's slice.
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    Format format = Format::Unknown;
    /// One for ELF and a thin Mach-O file, one per architecture of a universal one. None for an
    /// ELF file too short to name its machine.
    std::vector<Slice> slices;
    /// The headers it reads reach past the end of the file: the ELF header, its program header
    /// table or a segment it loads, a Mach-O header or its load commands, a universal file's
    /// slice. No loader takes such a file.
    bool truncated = false;

    /// The slice for architecture, or null.
    const Slice* find(const std::string& architecture) const;
    /// "x86-64" or "x86-64, arm64".
    std::string architectures() const;
    /// "an ELF shared library for x86-64", "a universal Mach-O file for x86-64 (dynamic
    /// library), arm64 (executable)", "neither an ELF nor a Mach-O file"; when truncated, with
    /// ", cut short (its headers reach past its end)".
    std::string describe() const;
};

/// Whether a file whose first bytes (eight, or fewer when it is shorter) are these starts as a
/// Mach-O file or a universal binary does. A Java class file, of the same first bytes as a
/// universal binary, does not.
bool startsAsMachO(const std::string& first);

/// Reads the header of the file that in is open on (binary mode). A file too short or not
/// recognised gives Format::Unknown; never throws for the file's content.
BinaryHeader readBinaryHeader(std::istream& in);

} // namespace tool

#endif
