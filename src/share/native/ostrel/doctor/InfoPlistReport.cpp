/*
 * Checks the parsed keys of Info.plist against the bundle and adds what it finds to the caller's
 * Diagnosis. The application's icon comes first, then the document types and the URL types. Both
 * lists are fetched through arrayOf(), which reports a value of the wrong type once and lets the
 * check stop. Missing keys are no finding, and the only disk access is hasIcon() looking for
 * files.
 */
#include "doctor/InfoPlistReport.h"

#include <filesystem>
#include <set>

#include "BundleLayout.h"
#include "cli/Quoted.h"
#include "doctor/Diagnosis.h"

namespace tool {

namespace {

// Changes ASCII letters only and does not depend on the locale; all other bytes, UTF-8 sequences
// included, stay as they are.
std::string lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

/// Whether Contents/Resources holds the icon file named, as macOS looks for it: under the
/// name, and with .icns added to a name without an extension.
bool hasIcon(const std::string& bundleRoot, const std::string& name) {
    const std::filesystem::path resources =
        std::filesystem::path(bundleRoot) / BundleLayout::resourcesDir;
    // With an error_code the lookups do not throw for a path that cannot be examined; such an icon
    // counts as lacking.
    std::error_code ec;
    if (std::filesystem::is_regular_file(resources / name, ec)) {
        return true;
    }
    // Whatever follows the last dot counts as an extension: "App" is also tried as App.icns, but
    // "App.2" is not tried as App.2.icns.
    return std::filesystem::path(name).extension().empty() &&
           std::filesystem::is_regular_file(resources / (name + ".icns"), ec);
}

/// The array under key, or nullptr, with an error when the key holds something else.
const PlistValue* arrayOf(const PlistValue& keys, const char* key, const char* consequence,
                          Diagnosis& d) {
    // A missing key and a value of the wrong type both end in nullptr, so callers need a single
    // test; only the wrong type adds an error.
    const PlistValue* value = keys.find(key);
    if (value && !value->isArray()) {
        d.add(Severity::Error, std::string("Contents/Info.plist has ") + key + " as " +
                                   describe(value->type) + ", not an array: " + consequence);
        return nullptr;
    }
    return value;
}

void checkDocumentTypes(const PlistValue& keys, const std::string& bundleRoot, Diagnosis& d) {
    const PlistValue* types =
        arrayOf(keys, "CFBundleDocumentTypes", "macOS opens no documents with the application", d);
    if (!types) {
        return;
    }
    for (std::size_t i = 0; i != types->items.size(); ++i) {
        const PlistValue& type = types->items[i];
        const PlistValue* name = type.find("CFBundleTypeName");
        const PlistValue* icon = type.find("CFBundleTypeIconFile");
        // Without a name to show, the position in the array identifies the entry, counted from 1:
        // index 0 becomes "document type 1".
        const std::string which = name && name->isString()
                                      ? "document type " + quoted(name->text)
                                      : "document type " + std::to_string(i + 1);
        if (icon && icon->isString() && !icon->text.empty() && !hasIcon(bundleRoot, icon->text)) {
            d.add(Severity::Warning, which + " names the icon file " + quoted(icon->text) +
                                         ", which Contents/Resources lacks: Finder shows its "
                                         "documents with a blank icon");
        }
    }
}

void checkUrlTypes(const PlistValue& keys, Diagnosis& d) {
    const PlistValue* types =
        arrayOf(keys, "CFBundleURLTypes", "macOS opens no links with the application", d);
    if (!types) {
        return;
    }
    // Both sets live across all URL types, so a scheme repeated in two different entries is found
    // just like one repeated within an entry.
    std::set<std::string> seen;
    std::set<std::string> reported;
    for (const PlistValue& type : types->items) {
        const PlistValue* schemes = type.find("CFBundleURLSchemes");
        if (!schemes || !schemes->isArray()) {
            continue;
        }
        for (const PlistValue& scheme : schemes->items) {
            if (!scheme.isString()) {
                continue;
            }
            const std::string key = lowercase(scheme.text);
            // insert().second is false for a key already present, and the second set is touched
            // only then, which limits the warning to one per scheme. With "foo", "FOO" and "Foo",
            // the first is stored, the second is reported as "FOO" and the third is silent.
            if (!seen.insert(key).second && reported.insert(key).second) {
                d.add(Severity::Warning, "URL scheme " + quoted(scheme.text) +
                                             " is declared more than once in CFBundleURLTypes "
                                             "(schemes ignore case): macOS takes one of them");
            }
        }
    }
}

} // namespace

void reportInfoPlistKeys(const PlistValue& keys, const std::string& bundleRoot, Diagnosis& d) {
    const PlistValue* icon = keys.find("CFBundleIconFile");
    // An absent, non-string or empty value adds no finding; only a name that can be looked up is
    // checked.
    if (icon && icon->isString() && !icon->text.empty() && !hasIcon(bundleRoot, icon->text)) {
        d.add(Severity::Warning, "Contents/Info.plist names the icon file " + quoted(icon->text) +
                                     " (CFBundleIconFile), which Contents/Resources lacks: "
                                     "Finder shows the application with a blank icon");
    }
    checkDocumentTypes(keys, bundleRoot, d);
    checkUrlTypes(keys, d);
}

} // namespace tool
