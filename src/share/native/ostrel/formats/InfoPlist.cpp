#include "formats/InfoPlist.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tool {

namespace {

void addString(std::string& text, const char* key, const std::string& value) {
    text += "\t<key>";
    text += key;
    text += "</key>\n\t<string>" + xmlEscaped(value) + "</string>\n";
}

void addTrue(std::string& text, const char* key) {
    text += "\t<key>";
    text += key;
    text += "</key>\n\t<true/>\n";
}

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

std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string InfoPlist::text() const {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n";
    addString(text, "CFBundleDevelopmentRegion", "en");
    addString(text, "CFBundleExecutable", name);
    if (!iconFile.empty()) {
        addString(text, "CFBundleIconFile", iconFile);
    }
    addString(text, "CFBundleIdentifier", identifier);
    addString(text, "CFBundleInfoDictionaryVersion", "6.0");
    addString(text, "CFBundleName", name);
    addString(text, "CFBundleDisplayName", name);
    addString(text, "CFBundlePackageType", "APPL");
    addString(text, "CFBundleShortVersionString", version);
    addString(text, "CFBundleVersion", version);
    addString(text, "LSMinimumSystemVersion", minimumSystemVersion);
    addTrue(text, "NSHighResolutionCapable");
    addTrue(text, "NSSupportsAutomaticGraphicsSwitching");
    text += "</dict>\n</plist>\n";
    return text;
}

InfoPlistFile InfoPlistFile::parse(const std::string& content) {
    InfoPlistFile plist;
    plist.state = State::Read;
    if (content.compare(0, 6, "bplist") == 0) {
        plist.state = State::Binary;
        return plist;
    }
    const std::string key = "<key>CFBundleExecutable</key>";
    const std::size_t found = content.find(key);
    if (found == std::string::npos) {
        return plist;
    }
    std::size_t at = found + key.size();
    while (at < content.size() && isSpace(content[at])) {
        ++at;
    }
    if (content.compare(at, 9, "<string/>") == 0) {
        plist.bundleExecutable = std::string();
    } else if (content.compare(at, 8, "<string>") == 0) {
        const std::size_t end = content.find("</string>", at + 8);
        if (end != std::string::npos) {
            plist.bundleExecutable = decodeEntities(content.substr(at + 8, end - at - 8));
        }
    }
    return plist;
}

InfoPlistFile InfoPlistFile::read(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return InfoPlistFile();
    }
    InfoPlistFile plist;
    // Opening a FIFO waits for a writer, and a device may never end.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status) &&
        std::filesystem::exists(status)) {
        plist.state = State::Unreadable;
        plist.error = "not a regular file";
        return plist;
    }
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
