#ifndef OSTREL_CODESIGNATURE_H
#define OSTREL_CODESIGNATURE_H

#include <iosfwd>
#include <string>
#include <vector>

#include "formats/BinaryHeader.h"

namespace tool {

/// What the code signature of each slice of a Mach-O file says, as codesign and Apple's notary
/// service read it. Parsed from bytes alone, so that signatures are read on any system.
struct CodeSignature {
    enum class Kind {
        None,     ///< no LC_CODE_SIGNATURE: "The binary is not signed"
        Damaged,  ///< a signature that cannot be read
        AdHoc,    ///< without an identity, as the arm64 linker signs: no secure timestamp
        Identity, ///< with a certificate's identity
    };

    struct Slice {
        std::string architecture; ///< as BinaryHeader names it
        Kind kind = Kind::None;
        /// With an identity: whether its CMS signature holds a time-stamp token, the secure
        /// timestamp that notarisation requires.
        bool timestamped = false;
    };

    std::vector<Slice> slices; ///< none for a file that is no Mach-O file

    /// The architectures of the slices that pred holds for, "x86-64, arm64"; empty for none.
    template <typename Pred>
    std::string architecturesWhere(Pred pred) const {
        std::string text;
        for (const Slice& slice : slices) {
            if (pred(slice)) {
                text += (text.empty() ? "" : ", ") + slice.architecture;
            }
        }
        return text;
    }
};

/// Reads the code signatures of the Mach-O file that in is open on (binary mode), whose header
/// header is: one slice for each of header's slices. Reads the load commands, the signature's
/// index, its code directory and its CMS blob, each up to a limit; never throws for the file's
/// content.
CodeSignature readCodeSignature(std::istream& in, const BinaryHeader& header);

} // namespace tool

#endif
