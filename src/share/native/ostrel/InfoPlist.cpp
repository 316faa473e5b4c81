/*
 * Finds the CFBundleExecutable value of a property list by plain text search, without an XML
 * parser. read loads the file and hands its bytes to parse; the state of the result tells a binary
 * or unreadable file from one that was read. A path that does not exist gives a
 * default-constructed InfoPlist.
 */
#include "InfoPlist.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tool {

namespace {

// Works in one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". An ampersand that starts none of the five entities is copied as it is.
std::string decodeEntities(const std::string& text) {
    static const struct {
        const char* entity;
        char c;
    } entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : entities) {
                const std::size_t length = std::strlen(e.entity);
                if (text.compare(i, length, e.entity) == 0) {
                    out += e.c;
                    i += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

InfoPlist InfoPlist::parse(const std::string& content) {
    InfoPlist plist;
    plist.state = State::Read;
    if (content.compare(0, 6, "bplist") == 0) {
        plist.state = State::Binary;
        return plist;
    }
    const std::string key = "<key>CFBundleExecutable</key>";
    const std::size_t found = content.find(key);
    // The state is already Read here: a list without the key counts as read, with bundleExecutable
    // left as constructed.
    if (found == std::string::npos) {
        return plist;
    }
    std::size_t at = found + key.size();
    while (at < content.size() && isSpace(content[at])) {
        ++at;
    }
    // at may equal content.size() here; compare accepts that position and simply finds no match.
    // An empty element sets an empty value, which differs from leaving the member untouched.
    if (content.compare(at, 9, "<string/>") == 0) {
        plist.bundleExecutable = std::string();
    } else if (content.compare(at, 8, "<string>") == 0) {
        const std::size_t end = content.find("</string>", at + 8);
        if (end != std::string::npos) {
            // The value starts after the 8 characters of the opening tag and keeps any white space
            // inside the element. Without a closing tag nothing is stored.
            plist.bundleExecutable = decodeEntities(content.substr(at + 8, end - at - 8));
        }
    }
    return plist;
}

InfoPlist InfoPlist::read(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and is reported
    // as Unreadable when fopen fails, not as a missing file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return InfoPlist();
    }
    InfoPlist plist;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        plist.state = State::Unreadable;
        plist.error = std::strerror(errno);
        return plist;
    }
    std::string content;
    char buffer[8192];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        content.append(buffer, count);
    }
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may overwrite errno.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        plist.state = State::Unreadable;
        plist.error = std::strerror(error);
        return plist;
    }
    return parse(content);
}

} // namespace tool
