/*
 * Classifies the signature of each slice of a Mach-O file by following offsets from the load
 * commands to the signature's index, and from there to its code directory and CMS blob. The
 * offsets nest: a blob's counts from the start of the signature, the signature's from the start of
 * the slice, and the slice's from the start of the file. Sizes taken from the file are checked
 * against a limit and the enclosing range before that many bytes are read.
 */
#include "formats/CodeSignature.h"

#include <cstdint>
#include <istream>

#include "formats/Bytes.h"
#include "formats/SignedData.h"

namespace tool {

namespace {

using bytes::get;
using bytes::inside;
using bytes::readAt;
using Kind = CodeSignature::Kind;

const std::uint64_t loadCodeSignature = 0x1D;
const std::uint64_t superBlobMagic = 0xFADE0CC0;
const std::uint64_t codeDirectoryMagic = 0xFADE0C02;
const std::uint64_t blobWrapperMagic = 0xFADE0B01;
const std::uint64_t codeDirectorySlot = 0;
const std::uint64_t signatureSlot = 0x10000;
const std::uint64_t adHocFlag = 0x2;
/// Larger than any that a linker or codesign writes: a file that claims more is damaged.
const std::uint64_t commandsLimit = 1 << 20;
// At 8 bytes an entry, this holds the index to 512 bytes.
const std::uint64_t blobCountLimit = 64;
const std::uint64_t cmsLimit = 1 << 20;

/// The signature of the thin Mach-O file of size bytes at offset.
CodeSignature::Slice readSlice(std::istream& in, const BinaryHeader::Slice& from) {
    CodeSignature::Slice slice;
    slice.architecture = from.architecture;
    const std::string head = readAt(in, from.offset, 32);
    // The shorter of the two headers is 28 bytes, so a file may end before the 32 asked for.
    if (head.size() < 28) {
        slice.kind = Kind::Damaged;
        return slice;
    }
    // Read as little-endian whatever the file's order, so a big-endian file shows its magic
    // reversed: the bytes FE ED FA CE give 0xCEFAEDFE.
    const std::uint64_t magic = get(head, 0, 4, false);
    const bool bigEndian = magic == 0xCEFAEDFE || magic == 0xCFFAEDFE;
    const std::uint64_t headerSize = magic == 0xFEEDFACF || magic == 0xCFFAEDFE ? 32 : 28;
    const std::uint64_t count = get(head, 16, 4, bigEndian);
    const std::uint64_t commandsSize = get(head, 20, 4, bigEndian);
    if (commandsSize > commandsLimit || !inside(headerSize, commandsSize, from.size)) {
        slice.kind = Kind::Damaged;
        return slice;
    }
    const std::string commands =
        readAt(in, from.offset + headerSize, static_cast<std::size_t>(commandsSize));
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
    bool found = false;
    std::size_t at = 0;
    // Stops at the first signature command. A count larger than the commands present runs out of
    // bytes and ends as Damaged.
    for (std::uint64_t i = 0; i != count && !found; ++i) {
        if (!inside(at, 8, commands.size())) {
            slice.kind = Kind::Damaged;
            return slice;
        }
        const std::uint64_t command = get(commands, at, 4, bigEndian);
        const std::uint64_t size = get(commands, at + 4, 4, bigEndian);
        // A size counts the command's own 8 bytes. Refusing less also guarantees that at advances,
        // as a size of 0 would read the same command again.
        if (size < 8 || !inside(at, size, commands.size())) {
            slice.kind = Kind::Damaged;
            return slice;
        }
        if (command == loadCodeSignature) {
            // The data's offset and size take the two words after the command's first 8 bytes.
            if (size < 16) {
                slice.kind = Kind::Damaged;
                return slice;
            }
            dataOffset = get(commands, at + 8, 4, bigEndian);
            dataSize = get(commands, at + 12, 4, bigEndian);
            found = true;
        }
        at += static_cast<std::size_t>(size);
    }
    // The kind is still None here: the commands are readable and none names a signature.
    if (!found) {
        return slice;
    }
    // Set ahead so that each early return below reports damage; only the decision at the end
    // replaces it.
    slice.kind = Kind::Damaged;
    // The signature's blobs are big-endian whatever the file's order.
    const std::string super = readAt(in, from.offset + dataOffset, 12);
    if (!inside(dataOffset, dataSize, from.size) || super.size() != 12 ||
        get(super, 0, 4, true) != superBlobMagic) {
        return slice;
    }
    // The 12 bytes are magic, length and blob count; the index follows, with a type and an offset
    // of 4 bytes each per blob.
    const std::uint64_t blobs = get(super, 8, 4, true);
    if (blobs > blobCountLimit || !inside(12, blobs * 8, dataSize)) {
        return slice;
    }
    const std::string index =
        readAt(in, from.offset + dataOffset + 12, static_cast<std::size_t>(blobs * 8));
    // The ranges were checked against sizes the file claims, so a file that ends sooner shows only
    // as a short read.
    if (index.size() != blobs * 8) {
        return slice;
    }
    bool directory = false;
    bool adHoc = false;
    std::string cms;
    for (std::uint64_t i = 0; i != blobs; ++i) {
        const std::uint64_t type = get(index, static_cast<std::size_t>(i * 8), 4, true);
        const std::uint64_t blobAt = get(index, static_cast<std::size_t>(i * 8 + 4), 4, true);
        // Blobs in other slots are passed over unread, so damage inside them does not change the
        // result.
        if (type != codeDirectorySlot && type != signatureSlot) {
            continue;
        }
        // Sixteen bytes reach the code directory's flags at offset 12. A CMS wrapper may be as
        // short as its 8-byte header, so the full 16 are required only for the directory.
        const std::string blob = readAt(in, from.offset + dataOffset + blobAt, 16);
        if (!inside(blobAt, 8, dataSize) || blob.size() < 8) {
            return slice;
        }
        const std::uint64_t length = get(blob, 4, 4, true);
        // The length includes the 8-byte header, so length - 8 below cannot wrap.
        if (length < 8 || !inside(blobAt, length, dataSize)) {
            return slice;
        }
        if (type == codeDirectorySlot) {
            if (get(blob, 0, 4, true) != codeDirectoryMagic || blob.size() < 16) {
                return slice;
            }
            directory = true;
            adHoc = (get(blob, 12, 4, true) & adHocFlag) != 0;
        } else {
            if (get(blob, 0, 4, true) != blobWrapperMagic || length - 8 > cmsLimit) {
                return slice;
            }
            cms = readAt(in, from.offset + dataOffset + blobAt + 8,
                         static_cast<std::size_t>(length - 8));
            if (cms.size() != length - 8) {
                return slice;
            }
        }
    }
    if (!directory) {
        return slice;
    }
    // The ad hoc flag is tested first, so a CMS blob beside it is ignored. A wrapper of length 8
    // leaves cms empty and, without the flag, the slice stays Damaged.
    if (adHoc) {
        slice.kind = Kind::AdHoc;
    } else if (!cms.empty()) {
        // A code directory that claims an identity and has no CMS signature is damaged.
        slice.kind = Kind::Identity;
        slice.timestamped = hasTimestampToken(cms);
    }
    return slice;
}

} // namespace

CodeSignature readCodeSignature(std::istream& in, const BinaryHeader& header) {
    CodeSignature signature;
    if (header.format != BinaryHeader::Format::MachO &&
        header.format != BinaryHeader::Format::UniversalMachO) {
        return signature;
    }
    // Slices keep the header's order, and a damaged one does not stop the others from being read.
    for (const BinaryHeader::Slice& slice : header.slices) {
        signature.slices.push_back(readSlice(in, slice));
    }
    return signature;
}

} // namespace tool
