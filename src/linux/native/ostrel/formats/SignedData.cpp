// CMS signed data read by OpenSSL's libcrypto, the library that SHA-256 comes from here.
#include "formats/SignedData.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <climits>
#include <memory>

namespace tool {

bool hasTimestampToken(const std::string& der) {
    if (der.empty() || der.size() > static_cast<std::size_t>(LONG_MAX)) {
        return false;
    }
    const unsigned char* at = reinterpret_cast<const unsigned char*>(der.data());
    const std::unique_ptr<CMS_ContentInfo, void (*)(CMS_ContentInfo*)> cms(
        d2i_CMS_ContentInfo(nullptr, &at, static_cast<long>(der.size())), CMS_ContentInfo_free);
    if (!cms) {
        // Nothing of this failure may reach the next caller of the library.
        ERR_clear_error();
        return false;
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    for (int i = 0; signers && i < sk_CMS_SignerInfo_num(signers); ++i) {
        if (CMS_unsigned_get_attr_by_NID(sk_CMS_SignerInfo_value(signers, i),
                                         NID_id_smime_aa_timeStampToken, -1) >= 0) {
            return true;
        }
    }
    return false;
}

} // namespace tool
