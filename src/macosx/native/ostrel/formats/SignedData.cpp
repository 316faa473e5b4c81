// CMS signed data read by the Security framework, as codesign reads it. Its decoder hands out a
// signer's timestamp only once it has checked the token's own signature: a token that this Mac
// cannot check counts as none.
#include "formats/SignedData.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/CMSDecoder.h>

namespace tool {

bool hasTimestampToken(const std::string& der) {
    CMSDecoderRef decoder = nullptr;
    if (der.empty() || CMSDecoderCreate(&decoder) != 0 || !decoder) {
        return false;
    }
    struct Release {
        CMSDecoderRef decoder;
        ~Release() { CFRelease(decoder); }
    } release{decoder};
    std::size_t signers = 0;
    if (CMSDecoderUpdateMessage(decoder, der.data(), der.size()) != 0 ||
        CMSDecoderFinalizeMessage(decoder) != 0 ||
        CMSDecoderGetNumSigners(decoder, &signers) != 0) {
        return false;
    }
    for (std::size_t i = 0; i != signers; ++i) {
        CFAbsoluteTime time = 0;
        if (CMSDecoderCopySignerTimestamp(decoder, i, &time) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace tool
