#ifndef OSTREL_JARNATIVES_H
#define OSTREL_JARNATIVES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/BinaryHeader.h"
#include "formats/CodeSignature.h"

namespace tool {

/// The Mach-O files inside jars, which Apple's notary service opens jars to examine: found and
/// extracted to be signed through the system's archive library, written back through libzip.
namespace jarNatives {

/// The largest entry that is examined whole: a larger one has only the header of its first
/// bytes read, and no signature.
inline constexpr std::uint64_t examinedLimit = std::uint64_t(256) << 20;
/// The largest entry that is extracted.
inline constexpr std::uint64_t extractedLimit = std::uint64_t(1) << 30;

/// A Mach-O file among a jar's entries, whatever its name or depth.
struct Native {
    std::string entry;  ///< its name in the jar, '/'-separated
    std::uint64_t size; ///< inflated
    BinaryHeader header;
    CodeSignature signature; ///< no slices when not examined
    bool examined = true;    ///< false when larger than examinedLimit
};

/// The Mach-O files among the entries of the jar at path, in the jar's order. Throws
/// std::runtime_error "cannot read PATH as a jar: REASON" when the archive library cannot read
/// it, or an entry that starts as a Mach-O file.
std::vector<Native> read(const std::string& path);

/// Writes each named entry of the jar at path (regular files, each at most extractedLimit bytes)
/// to the file that files maps it to, which must not exist. Throws std::runtime_error naming the
/// jar and the entry: one that is missing, larger, encrypted or damaged; a file that cannot be
/// written. What it wrote then remains for the caller to remove.
void extract(const std::string& path, const std::map<std::string, std::string>& files);

/// Whether the jar is signed: it holds a signature file, META-INF/NAME.SF, whose digests the JVM
/// checks as it reads the entries they name.
bool isSigned(const std::string& path);

/// Writes the jar at path anew at output, which must not exist: every entry in its order, with
/// its name's bytes, time, mode and compressed bytes as they were, but the entries that
/// replacements names (by their bytes, or as UTF-8), which get the bytes of the file it maps
/// them to, compressed by their own method (stored stays stored, others are deflated). Each
/// entry's CRC and sizes are in its local header, where java.util.zip.ZipInputStream reads them
/// (it refuses a stored entry whose sizes follow its data). Throws std::runtime_error naming
/// the jar: an entry missing from it or encrypted, a jar or file it cannot read, an output it
/// cannot write. On failure and on an interrupt (interrupts::Interrupted) output is removed,
/// with libzip's temporary file beside it.
void rewrite(const std::string& path, const std::map<std::string, std::string>& replacements,
             const std::string& output);

} // namespace jarNatives

} // namespace tool

#endif
