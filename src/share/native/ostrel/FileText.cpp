/*
 * Reads and writes whole files in binary mode, so line endings pass through unchanged. Failures
 * become a std::runtime_error naming the path.
 */
#include "FileText.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fileText {

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read '" + path + "'");
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets a fail flag on text, not on in, and yields "".
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + path + "'");
    }
    return text.str();
}

void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a late write error shows in the check below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write '" + path + "'");
    }
}

} // namespace fileText
