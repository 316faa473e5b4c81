/*
 * Parses the main section of a jar manifest into a map keyed by lower-case attribute name, which
 * value() searches and the other queries build on. Lookups lower the requested name in the same
 * way, so both sides must keep using lowerCase().
 */
#include "formats/JarManifest.h"

namespace tool {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

/// The lines of text, split at CR LF, LF or CR.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // CR LF counts as one line end; taken as two, it would add an empty line, and parse()
            // would stop after the first attribute.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

JarManifest JarManifest::parse(const std::string& text) {
    JarManifest manifest;
    std::string name;
    std::string value;
    // An attribute is stored only when the next one begins or the input ends, since continuation
    // lines may still extend its value. A repeated name keeps the last value.
    const auto store = [&] {
        if (!name.empty()) {
            manifest.attributes[lowerCase(name)] = value;
        }
        name.clear();
    };
    for (const std::string& line : linesOf(text)) {
        if (line.empty()) {
            break; // the main section ends here
        }
        if (line[0] == ' ') {
            // Without a pending name, the continuation belongs to a line that was passed over, and
            // is dropped too.
            if (!name.empty()) {
                value += line.substr(1);
            }
            continue;
        }
        store();
        const std::string::size_type colon = line.find(": ");
        if (colon != std::string::npos && colon != 0) {
            name = line.substr(0, colon);
            value = line.substr(colon + 2);
        }
    }
    store();
    return manifest;
}

std::string JarManifest::value(const std::string& name) const {
    const auto found = attributes.find(lowerCase(name));
    return found == attributes.end() ? std::string() : found->second;
}

std::vector<std::string> JarManifest::classPath() const {
    std::vector<std::string> entries;
    std::string entry;
    // The runtime splits it as java.util.StringTokenizer does; line ends cannot be in a value.
    for (const char c : value("Class-Path") + " ") {
        if (c == ' ' || c == '\t' || c == '\f') {
            // Runs of separators give no empty entries, and the space appended to the value ends
            // the last entry.
            if (!entry.empty()) {
                entries.push_back(entry);
            }
            entry.clear();
        } else {
            entry += c;
        }
    }
    return entries;
}

bool JarManifest::multiRelease() const {
    return lowerCase(value("Multi-Release")) == "true";
}

} // namespace tool
