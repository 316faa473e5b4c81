/*
 * Tells whether bytes can stand in an XML document and names those that cannot. isUtf8() decodes
 * and checks the encoding but lets control characters pass, so a caller needs firstXmlControl() as
 * well; codePoint() turns the character found there into text for a message.
 */
#include "cli/Utf8.h"

#include <cstdio>

namespace tool {

bool isUtf8(const std::string& text) {
    for (std::string::size_type i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::string::size_type length;
        unsigned long code;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            // The leads 0xc0 and 0xc1 could begin overlong forms only, so they end in the last
            // branch, and two-byte codes need no range check below.
            length = 2;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::string::size_type k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3f);
        }
        // The bytes E0 80 80 decode to 0, below 0x800: overlong. ED A0 80 gives 0xd800, a
        // surrogate.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff || code == 0xfffe ||
            code == 0xffff) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string::size_type firstXmlControl(const std::string& text, bool lineEnd) {
    for (std::string::size_type i = 0; i != text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && (c != '\r' || lineEnd)) {
            return i;
        }
    }
    return std::string::npos;
}

std::string codePoint(char c) {
    char text[8];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned char>(c));
    return text;
}

} // namespace tool
