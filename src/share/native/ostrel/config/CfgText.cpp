#include "config/CfgText.h"

namespace tool {

namespace cfgText {

namespace {

struct Line {
    std::string::size_type start;
    std::string text; ///< without its line break
};

std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back({start, line});
        start = end + 1;
    }
    return lines;
}

/// The section a header line names, as the launcher reads it: the text between the '[' and
/// the last ']'. Empty for a line that is no header.
std::string sectionOf(const std::string& line) {
    if (line.empty() || line[0] != '[') {
        return "";
    }
    const std::string::size_type close = line.rfind(']');
    return close == std::string::npos ? "" : line.substr(1, close - 1);
}

/// A line that gives a property the launcher knows: only those make a block count.
bool isKnownProperty(const std::string& line) {
    static const char* const names[] = {"app.version",   "app.mainjar",   "app.mainmodule",
                                        "app.mainclass", "app.classpath", "app.modulepath",
                                        "app.runtime",   "app.splash",    "app.memory",
                                        "arguments",     "java-options"};
    const std::string name = line.substr(0, line.find('='));
    for (const char* known : names) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string insertJavaOptions(const std::string& text, const std::vector<std::string>& options) {
    std::string block;
    for (const std::string& option : options) {
        block += "java-options=" + option + "\n";
    }
    const std::vector<Line> lines = splitLines(text);
    // The start of the last [JavaOptions] block that holds a property.
    std::string::size_type insertAt = std::string::npos;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (sectionOf(lines[i].text) != "JavaOptions") {
            continue;
        }
        for (std::size_t j = i + 1; j < lines.size() && lines[j].text.compare(0, 1, "[") != 0;
             ++j) {
            if (isKnownProperty(lines[j].text)) {
                insertAt = i + 1 < lines.size() ? lines[i + 1].start : text.size();
                break;
            }
        }
    }
    if (insertAt != std::string::npos) {
        return text.substr(0, insertAt) + block + text.substr(insertAt);
    }
    std::string result = text;
    if (!result.empty() && result.back() != '\n') {
        result += '\n';
    }
    return result + "\n[JavaOptions]\n" + block;
}

} // namespace cfgText

} // namespace tool
