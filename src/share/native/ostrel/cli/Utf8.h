#ifndef OSTREL_UTF8_H
#define OSTREL_UTF8_H

#include <string>

namespace tool {

/// Whether text is well-formed UTF-8 of characters that XML allows (U+FFFE and U+FFFF it does
/// not): Info.plist is a UTF-8 document, and a property-list reader refuses a malformed one.
/// Overlong forms, surrogates and code points beyond Unicode are malformed.
bool isUtf8(const std::string& text);

} // namespace tool

#endif
