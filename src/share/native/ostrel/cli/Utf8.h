#ifndef OSTREL_UTF8_H
#define OSTREL_UTF8_H

#include <string>

namespace tool {

/// Whether text is well-formed UTF-8 of characters that XML allows (U+FFFE and U+FFFF it does
/// not): Info.plist is a UTF-8 document, and a property-list reader refuses a malformed one.
/// Overlong forms, surrogates and code points beyond Unicode are malformed.
bool isUtf8(const std::string& text);

/// Where text holds its first control character that XML 1.0 does not allow, any below U+0020
/// but tab, line feed and carriage return; with lineEnd, carriage returns too, which a writer
/// that leaves them raw has read back as line feeds. npos when there is none.
std::string::size_type firstXmlControl(const std::string& text, bool lineEnd = false);

/// "U+001B": the control character c in a message.
std::string codePoint(char c);

} // namespace tool

#endif
