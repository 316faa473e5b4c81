#ifndef OSTREL_SIGNEDDATA_H
#define OSTREL_SIGNEDDATA_H

#include <string>

namespace tool {

/// Whether der, CMS signed data as a code signature holds it, has a signer whose unsigned
/// attributes hold a time-stamp token (id-aa-timeStampToken): a secure timestamp. False for
/// bytes that are no such data. Read by the system's cryptographic library; never throws.
bool hasTimestampToken(const std::string& der);

} // namespace tool

#endif
