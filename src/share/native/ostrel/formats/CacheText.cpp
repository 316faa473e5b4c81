/*
 * Stores a text between a first line naming its kind and a last line holding a SHA-256 digest, and
 * gives the body back only when both still match. Writing fills a partial file and renames it over
 * the target. Reading reports failure as an absent body, writing as a message.
 */
#include "formats/CacheText.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "cli/FileText.h"
#include "cli/Process.h"
#include "formats/Sha256.h"

namespace fs = std::filesystem;

namespace tool {

namespace cacheText {

namespace {

const std::string digestMark = "sha256 ";

} // namespace

std::optional<std::string> read(const std::string& path, const std::string& kind,
                                std::size_t limit) {
    std::string text;
    try {
        text = fileText::read(path, limit);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    const std::string head = kind + "\n";
    // The mark, 64 hex digits and a newline: 7 + 64 + 1 = 72 bytes.
    const std::size_t digestLine = digestMark.size() + 64 + 1;
    // The size test keeps signedSize from falling inside the first line, so the subtraction in the
    // final return cannot wrap.
    if (text.size() < head.size() + digestLine || text.compare(0, head.size(), head) != 0 ||
        text.back() != '\n') {
        return std::nullopt;
    }
    const std::size_t signedSize = text.size() - digestLine;
    if (text.compare(signedSize, digestMark.size(), digestMark) != 0 ||
        text.compare(signedSize + digestMark.size(), 64, sha256Of(text.substr(0, signedSize))) !=
            0) {
        return std::nullopt;
    }
    return text.substr(head.size(), signedSize - head.size());
}

std::string write(const std::string& path, const std::string& kind, const std::string& body) {
    std::error_code error;
    const fs::path target(path);
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return "cannot create " + target.parent_path().string() + ": " + error.message();
    }
    std::string text = kind + "\n" + body;
    // The digest mark has to start a line of its own, so a body "a" is stored, and read back, as
    // "a\n".
    if (!body.empty() && body.back() != '\n') {
        text += "\n";
    }
    text += digestMark + sha256Of(text) + "\n";
    // Named after this process: two runs that write one entry at once each rename a whole file.
    const std::string partial = path + ".partial-" + std::to_string(currentProcessId());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a failed flush shows in the stream's state before the
        // rename.
        out.close();
        if (!out) {
            fs::remove(partial, error);
            return "cannot write " + partial;
        }
    }
    fs::rename(partial, target, error);
    if (error) {
        // Taken first because remove overwrites error.
        const std::string reason = error.message();
        fs::remove(partial, error);
        return "cannot rename " + partial + " to " + path + ": " + reason;
    }
    return std::string();
}

} // namespace cacheText

} // namespace tool
