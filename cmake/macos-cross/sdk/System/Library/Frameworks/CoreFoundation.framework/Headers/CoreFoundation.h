/* What ostrel uses of CoreFoundation, declared for the cross build, which has no macOS SDK: on a
   Mac the SDK's own header is used. */
#ifndef OSTREL_CROSS_COREFOUNDATION_H
#define OSTREL_CROSS_COREFOUNDATION_H

#ifdef __cplusplus
extern "C" {
#endif

typedef const void* CFTypeRef;
typedef double CFAbsoluteTime;

void CFRelease(CFTypeRef cf);

#ifdef __cplusplus
}
#endif

#endif
