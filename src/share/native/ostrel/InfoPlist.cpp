#include "InfoPlist.h"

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

} // namespace tool
