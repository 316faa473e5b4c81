/* What ostrel uses of the Security framework's CMS decoder, declared for the cross build, which
   has no macOS SDK: on a Mac the SDK's own header is used. Each function returns 0 (errSecSuccess)
   when it succeeds. */
#ifndef OSTREL_CROSS_CMSDECODER_H
#define OSTREL_CROSS_CMSDECODER_H

#include <CoreFoundation/CoreFoundation.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t OSStatus;
typedef struct _CMSDecoder* CMSDecoderRef;

OSStatus CMSDecoderCreate(CMSDecoderRef* cmsDecoderOut);
OSStatus CMSDecoderUpdateMessage(CMSDecoderRef cmsDecoder, const void* msgBytes,
                                 size_t msgBytesLen);
OSStatus CMSDecoderFinalizeMessage(CMSDecoderRef cmsDecoder);
OSStatus CMSDecoderGetNumSigners(CMSDecoderRef cmsDecoder, size_t* numSignersOut);
OSStatus CMSDecoderCopySignerTimestamp(CMSDecoderRef cmsDecoder, size_t signerIndex,
                                       CFAbsoluteTime* timestamp);

#ifdef __cplusplus
}
#endif

#endif
