/*
 * Copies a text byte by byte between double quotes, with bytes from 0x80 up passed through
 * unchanged so that UTF-8 stays readable.
 */
#include "cli/Quoted.h"

#include <cstdio>

namespace tool {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where plain char is signed, 0xC3 would be negative and wrongly pass the u < 0x20 test
        // below.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace tool
