/*
 * Builds the Info.plist of an application bundle and reads an existing one back. For writing,
 * dictionary() turns the fields into a property-list value and text() produces the XML, by hand
 * when only the basic keys are present and through the property-list library otherwise. For
 * reading, read() loads the bytes and hands them to parse(), and both report a bad file through
 * state and error in the result. The basic keys are listed in dictionary() and again in text(), so
 * a change to one list needs the same change to the other.
 */
#include "formats/InfoPlist.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "formats/PropertyList.h"

namespace tool {

namespace {

// Only value is escaped. The key goes in as it is, so it has to be a literal without XML's special
// characters.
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

// Chooses between the two writers in text(). A new optional field has to be tested here as well:
// otherwise a plist with only that field set takes the hand-written path, which leaves it out.
bool hasAddedKeys(const InfoPlist& plist) {
    return !plist.documentTypes.empty() || !plist.urlSchemes.empty() || !plist.category.empty() ||
           !plist.copyright.empty();
}

/// CFBundleDocumentTypes and UTExportedTypeDeclarations of the document types.
void addDocumentTypes(const InfoPlist& plist, PlistValue& keys) {
    // Both arrays are gathered first and set after the loop, so that an empty one leaves its key
    // out.
    std::vector<PlistValue> documents;
    std::vector<PlistValue> exported;
    for (const DocumentType& document : plist.documentTypes) {
        std::vector<std::string> types;
        std::vector<std::string> own;
        for (const std::string& extension : document.extensions) {
            const std::string type = systemTypeOf(extension);
            if (type.empty()) {
                own.push_back(extension);
            } else {
                types.push_back(type);
            }
        }
        // The extensions without a system type share one exported type, named after the first of
        // them, so reordering extensions can change the identifier. With identifier org.example
        // and the extensions foo and bar, both without a system type, the type is org.example.foo
        // and its tags list foo and bar.
        if (!own.empty()) {
            const std::string type = plist.identifier + "." + own.front();
            PlistValue tags;
            tags.set("public.filename-extension", PlistValue::ofStrings(own));
            PlistValue declaration;
            declaration.set("UTTypeIdentifier", PlistValue::ofString(type));
            declaration.set("UTTypeDescription", PlistValue::ofString(document.name));
            declaration.set("UTTypeConformsTo",
                            PlistValue::ofStrings({"public.data", "public.content"}));
            declaration.set("UTTypeTagSpecification", tags);
            exported.push_back(declaration);
            // The document entry refers to the exported declaration by this identifier, so the two
            // strings must stay equal.
            types.push_back(type);
        }
        PlistValue entry;
        entry.set("CFBundleTypeName", PlistValue::ofString(document.name));
        entry.set("CFBundleTypeRole", PlistValue::ofString(document.role));
        // With png, which has a system type, and foo, which has none, own holds 1 of 2 extensions
        // and the rank is Default; with foo alone it is 1 of 1 and Owner.
        entry.set("LSHandlerRank",
                  PlistValue::ofString(own.size() == document.extensions.size() ? "Owner"
                                                                                : "Default"));
        entry.set("LSItemContentTypes", PlistValue::ofStrings(types));
        documents.push_back(entry);
    }
    if (!documents.empty()) {
        keys.set("CFBundleDocumentTypes", PlistValue::ofArray(documents));
    }
    if (!exported.empty()) {
        keys.set("UTExportedTypeDeclarations", PlistValue::ofArray(exported));
    }
}

} // namespace

// Each input character is looked at once, so the ampersand of an entity just added is not escaped
// again. Bytes of multi-byte UTF-8 characters match no case and are copied unchanged.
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

PlistValue InfoPlist::dictionary() const {
    PlistValue keys;
    keys.set("CFBundleDevelopmentRegion", PlistValue::ofString("en"));
    keys.set("CFBundleExecutable", PlistValue::ofString(name));
    if (!iconFile.empty()) {
        keys.set("CFBundleIconFile", PlistValue::ofString(iconFile));
    }
    keys.set("CFBundleIdentifier", PlistValue::ofString(identifier));
    keys.set("CFBundleInfoDictionaryVersion", PlistValue::ofString("6.0"));
    keys.set("CFBundleName", PlistValue::ofString(name));
    keys.set("CFBundleDisplayName", PlistValue::ofString(name));
    keys.set("CFBundlePackageType", PlistValue::ofString("APPL"));
    keys.set("CFBundleShortVersionString", PlistValue::ofString(version));
    keys.set("CFBundleVersion", PlistValue::ofString(version));
    keys.set("LSMinimumSystemVersion", PlistValue::ofString(minimumSystemVersion));
    keys.set("NSHighResolutionCapable", PlistValue::ofBoolean(true));
    keys.set("NSSupportsAutomaticGraphicsSwitching", PlistValue::ofBoolean(true));
    addDocumentTypes(*this, keys);
    // All schemes go into a single URL type, which takes the bundle identifier as its name.
    if (!urlSchemes.empty()) {
        PlistValue type;
        type.set("CFBundleURLName", PlistValue::ofString(identifier));
        type.set("CFBundleURLSchemes", PlistValue::ofStrings(urlSchemes));
        keys.set("CFBundleURLTypes", PlistValue::ofArray({type}));
    }
    if (!category.empty()) {
        keys.set("LSApplicationCategoryType", PlistValue::ofString(category));
    }
    if (!copyright.empty()) {
        keys.set("NSHumanReadableCopyright", PlistValue::ofString(copyright));
    }
    return keys;
}

std::string InfoPlist::text() const {
    // The library's XML differs from this text in escaping neither '"' nor '\'': bundles that
    // need no more than these keys keep the bytes they have always had.
    if (hasAddedKeys(*this)) {
        return propertyList::xml(dictionary());
    }
    // The hand-written path does not go through the library's writer, so the values are checked
    // here; the dictionary is built only for that check.
    const std::string problem = propertyList::unwritable(dictionary());
    if (!problem.empty()) {
        throw std::runtime_error("Info.plist cannot be written: " + problem);
    }
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n";
    // From here on the keys and their order mirror the unconditional part of dictionary(), with
    // the icon again left out when there is none.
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

// A parser exception becomes the Unparsable state with its message, so callers look at state
// before they use keys.
InfoPlistFile InfoPlistFile::parse(const std::string& content) {
    InfoPlistFile plist;
    try {
        plist.keys = propertyList::parse(content);
    } catch (const std::exception& e) {
        plist.state = State::Unparsable;
        plist.error = e.what();
        return plist;
    }
    if (!plist.keys.isDictionary()) {
        plist.state = State::Unparsable;
        plist.error =
            std::string("its top level is ") + describe(plist.keys.type) + ", not a dictionary";
        // Drops the value that was parsed, so that keys holds file content only in the Read state.
        plist.keys = PlistValue();
        return plist;
    }
    plist.state = State::Read;
    const PlistValue* executable = plist.keys.find("CFBundleExecutable");
    // A key of another type leaves bundleExecutable unset, just as an absent key does, while an
    // empty string still counts as a value.
    if (executable && executable->isString()) {
        plist.bundleExecutable = executable->text;
    }
    return plist;
}

InfoPlistFile InfoPlistFile::read(const std::string& path) {
    std::error_code ec;
    // The link itself is tested, not its target: a dangling link is therefore not Missing but goes
    // on to fopen, which fails and makes it Unreadable.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return InfoPlistFile();
    }
    InfoPlistFile plist;
    // Opening a FIFO waits for a writer, and a device may never end.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // Directories and paths whose target does not exist are let through on purpose, so that
    // opening or reading them supplies the system's own error text.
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
    // One byte more than a property list may have tells one that is too large.
    std::string content;
    char buffer[8192];
    std::size_t count;
    while (content.size() <= propertyList::maximumSize &&
           (count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        content.append(buffer, count);
    }
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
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
