#include "cli/FileText.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fileText {

std::string read(const std::string& path, std::uintmax_t limit) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw std::runtime_error("cannot read '" + path + "': not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read '" + path + "'");
    }
    // read() marks a failed read (a directory, EIO) on in; in.rdbuf() into a stream would
    // only mark the stream it writes to, as it marks an empty file.
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::string::size_type>(in.gcount()));
        if (text.size() > limit) {
            throw std::runtime_error("cannot read '" + path + "': larger than " +
                                     std::to_string(limit) + " bytes");
        }
    }
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + path + "'");
    }
    return text;
}

void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write '" + path + "'");
    }
}

} // namespace fileText
