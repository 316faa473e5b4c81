/*
 * Checks the options that end up in Info.plist and produces that file's text. parseDocumentType
 * turns a single option value into a DocumentType, and checkInfoPlistKeys then looks at the parsed
 * options together for wrong forms and duplicates, without reading a file. infoPlistText comes
 * last: it lays the user's property list over the generated keys, joins some arrays and refuses
 * values that contradict the bundle or another option. Bad input is reported as a UsageError that
 * names the option.
 */
#include "bundle/InfoPlistKeys.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "bundle/BundleOptions.h"
#include "cli/Command.h"
#include "cli/FileText.h"
#include "cli/NameSuggestion.h"
#include "cli/Utf8.h"
#include "formats/PropertyList.h"

namespace tool {

namespace {

// Completes a sentence that begins with the option and its value, which is why it starts with a
// verb.
const char* const documentTypeForm =
    "must be NAME:EXT[,EXT...][:ROLE] with ROLE Editor or Viewer, for example "
    "'Hello Document:hello,hlo:Editor'";
// Shared by the list of categories and by the suggestion for a value given without it, so the two
// cannot drift apart.
const char* const categoryPrefix = "public.app-category.";

// Covers ASCII letters whatever the locale is, and unlike std::isalpha it can take a negative
// char, as the bytes of UTF-8 text may be.
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Changes A to Z and nothing else: the bytes of a multibyte UTF-8 character lie outside that range
// and pass through whole.
std::string lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The cast matters where char is signed: without it, UTF-8 bytes from 0x80 up would be negative,
// compare below 0x20 and be taken for control characters.
bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Keeps empty parts, so "a,,b" gives three parts and an empty text gives one. The result thus has
// at least one element, and parseDocumentType can refuse a doubled or trailing separator.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        // For the last part end is npos, and the huge count that results is cut by substr to what
        // is left of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

/// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool isScheme(const std::string& text) {
    if (text.empty() || !isLetter(text[0])) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return isLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

/// The schemes of a CFBundleURLTypes array, lowercased: what the file declares already.
std::set<std::string> schemesOf(const PlistValue* types) {
    // A null pointer stands for a missing key and gives an empty set. Entries of an unexpected
    // type are passed over without an error, since the result serves to find duplicates and not to
    // validate the file.
    std::set<std::string> schemes;
    if (!types || !types->isArray()) {
        return schemes;
    }
    for (const PlistValue& type : types->items) {
        const PlistValue* list = type.isDictionary() ? type.find("CFBundleURLSchemes") : nullptr;
        // The conditional makes a temporary vector in either case, which the loop keeps alive
        // until it ends; it is empty when the type has no array of schemes.
        for (const PlistValue& scheme :
             list && list->isArray() ? list->items : std::vector<PlistValue>()) {
            if (scheme.isString()) {
                schemes.insert(lowercase(scheme.text));
            }
        }
    }
    return schemes;
}

/// "'text'" for a string, else its type: a value in a message.
std::string shown(const PlistValue& value) {
    return value.isString() ? "'" + value.text + "'" : describe(value.type);
}

// Each check prepares the next: a regular file, of a bearable size, readable, a property list,
// with a dictionary on top, and with content that XML can hold. The caller can therefore look up
// keys without further tests.
PlistValue readFile(const std::string& file) {
    const std::string option = "--info-plist '" + file + "'";
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        throw UsageError(option + " not found");
    }
    // Tested before reading, so that a huge file is not loaded into memory. If the size cannot be
    // determined, file_size returns the largest value and the file is refused here.
    if (std::filesystem::file_size(file, error) > propertyList::maximumSize) {
        throw UsageError(option + " is larger than an Info.plist can be (" +
                         std::to_string(propertyList::maximumSize / 1024 / 1024) + " MiB)");
    }
    std::string bytes;
    // The reader's own exception is replaced by one that names the option, so the user sees which
    // argument to change.
    try {
        bytes = fileText::read(file);
    } catch (const std::exception&) {
        throw UsageError(option + " cannot be read");
    }
    PlistValue keys;
    try {
        keys = propertyList::parse(bytes);
    } catch (const std::exception& e) {
        throw UsageError(option + " cannot be read as a property list: " + e.what());
    }
    if (!keys.isDictionary()) {
        throw UsageError(option + " must hold a dictionary at its top level, not " +
                         describe(keys.type));
    }
    // A binary list's strings may hold what Info.plist, which is XML, cannot.
    const std::string problem = propertyList::unwritable(keys);
    if (!problem.empty()) {
        throw UsageError(option + " cannot go into Info.plist: " + problem);
    }
    return keys;
}

} // namespace

const std::vector<std::string>& applicationCategories() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for callers.
    static const std::vector<std::string> categories = [] {
        std::vector<std::string> names;
        for (const char* name : {"business",
                                 "developer-tools",
                                 "education",
                                 "entertainment",
                                 "finance",
                                 "games",
                                 "graphics-design",
                                 "healthcare-fitness",
                                 "lifestyle",
                                 "medical",
                                 "music",
                                 "news",
                                 "photography",
                                 "productivity",
                                 "reference",
                                 "social-networking",
                                 "sports",
                                 "travel",
                                 "utilities",
                                 "video",
                                 "weather",
                                 "action-games",
                                 "adventure-games",
                                 "arcade-games",
                                 "board-games",
                                 "card-games",
                                 "casino-games",
                                 "dice-games",
                                 "educational-games",
                                 "family-games",
                                 "kids-games",
                                 "music-games",
                                 "puzzle-games",
                                 "racing-games",
                                 "role-playing-games",
                                 "simulation-games",
                                 "sports-games",
                                 "strategy-games",
                                 "trivia-games",
                                 "word-games"}) {
            // One side has to be a std::string, because two C strings cannot be joined with +.
            names.push_back(categoryPrefix + std::string(name));
        }
        return names;
    }();
    return categories;
}

// 'Hello Document:hello,hlo:Editor' splits into three parts: the name, the extensions hello and
// hlo, and the role. With two parts the role keeps the default of DocumentType. A name cannot
// contain ':', as that would shift the parts.
DocumentType parseDocumentType(const std::string& value) {
    const std::string option = "--document-type '" + value + "'";
    const std::vector<std::string> parts = split(value, ':');
    if (parts.size() < 2 || parts.size() > 3 || parts[0].empty()) {
        throw UsageError(option + " " + documentTypeForm);
    }
    DocumentType type;
    type.name = parts[0];
    if (hasControlCharacter(type.name) || !isUtf8(type.name)) {
        throw UsageError(option + ": the name must be UTF-8 text without control characters");
    }
    // An empty list, a doubled comma or a trailing one yields an empty extension, which the test
    // for plain refuses.
    for (const std::string& extension : split(parts[1], ',')) {
        const bool plain = !extension.empty() &&
                           std::all_of(extension.begin(), extension.end(), [](char c) {
                               return isLetter(c) || isDigit(c) || c == '-';
                           });
        if (!plain) {
            throw UsageError(option + ": the extension '" + extension +
                             "' must be letters, digits and '-', without the period");
        }
        // Stored in lower case, so that checkInfoPlistKeys finds TXT and txt to be the same
        // extension by comparing plain strings.
        type.extensions.push_back(lowercase(extension));
    }
    // Case is ignored on input, and the stored role is one of two fixed spellings: EDITOR becomes
    // Editor. A trailing ':' gives an empty third part and is refused as a role.
    if (parts.size() == 3) {
        const std::string role = lowercase(parts[2]);
        if (role != "editor" && role != "viewer") {
            throw UsageError(option + ": the role '" + parts[2] +
                             "' must be Editor (open and save) or Viewer (open only)");
        }
        type.role = role == "editor" ? "Editor" : "Viewer";
    }
    return type;
}

void checkInfoPlistKeys(const BundleOptions& options) {
    // Maps an extension to the name of the type that claimed it first. emplace leaves an existing
    // entry alone, so on a clash previous.first still leads to that first owner for the message.
    std::map<std::string, std::string> extensions;
    for (const DocumentType& type : options.documentTypes) {
        for (const std::string& extension : type.extensions) {
            const auto previous = extensions.emplace(extension, type.name);
            if (!previous.second) {
                throw UsageError("--document-type: the extension '" + extension + "' is in '" +
                                 previous.first->second + "' and '" + type.name +
                                 "': give each extension to one document type");
            }
        }
    }
    std::set<std::string> schemes;
    for (const std::string& scheme : options.urlSchemes) {
        if (!isScheme(scheme)) {
            throw UsageError("--url-scheme '" + scheme +
                             "' must be a letter, then letters, digits, '+', '-' and '.', as in "
                             "myapp (without ':' or '//')");
        }
        // The lowercased form goes into the set while the message shows the scheme as typed: MyApp
        // followed by myapp is refused at the second.
        if (!schemes.insert(lowercase(scheme)).second) {
            throw UsageError("--url-scheme '" + scheme +
                             "' is given twice (schemes ignore case): give it once");
        }
    }
    const std::vector<std::string>& categories = applicationCategories();
    // An empty category means that the option was not given. The comparison is exact, capitals
    // included.
    if (!options.category.empty() &&
        std::find(categories.begin(), categories.end(), options.category) == categories.end()) {
        // A value that lacks just the prefix gets the sure answer first: games leads to
        // public.app-category.games. Otherwise the closest name is looked for, and without one the
        // message explains the form.
        const std::string with = categoryPrefix + options.category;
        std::string suggestion = std::find(categories.begin(), categories.end(), with) !=
                                         categories.end()
                                     ? with
                                     : suggestName(options.category, categories);
        throw UsageError("--category '" + options.category + "' is not an application category: " +
                         (suggestion.empty() ? "give public.app-category.NAME, for example "
                                               "public.app-category.developer-tools"
                                             : "did you mean " + suggestion + "?"));
    }
    if (!options.copyright.empty() &&
        (hasControlCharacter(options.copyright) || !isUtf8(options.copyright))) {
        throw UsageError("--copyright must be UTF-8 text without control characters");
    }
}

// The generated dictionary is the base and the file's entries go over it, so a key in the file
// replaces a generated one unless a check below refuses it or the two arrays are joined.
std::string infoPlistText(const InfoPlist& plist, const std::string& file) {
    if (file.empty()) {
        return plist.text();
    }
    const std::string option = "--info-plist '" + file + "'";
    const PlistValue given = readFile(file);
    PlistValue keys = plist.dictionary();
    // A scheme from the options that the file also declares would appear twice after the arrays
    // are joined below, so it is refused beforehand, ignoring case.
    const std::set<std::string> declared = schemesOf(given.find("CFBundleURLTypes"));
    for (const std::string& scheme : plist.urlSchemes) {
        if (declared.count(lowercase(scheme))) {
            throw UsageError("--url-scheme '" + scheme + "' is declared in " + option +
                             " as well: give it once");
        }
    }
    // The bundle decides these values. The file may repeat one with the same value, but a
    // different one is an error.
    const struct {
        const char* key;
        const char* fix;
    } fixed[] = {
        {"CFBundleExecutable", "leave the key out: --name names the launcher"},
        {"CFBundlePackageType", "leave the key out: an application's is APPL"},
        {"CFBundleIdentifier", "leave the key out, or give the identifier with --identifier"},
    };
    const struct {
        const char* key;
        const char* option;
    } shorthands[] = {
        {"LSApplicationCategoryType", "--category"},
        {"NSHumanReadableCopyright", "--copyright"},
    };
    for (const PlistValue::Entry& entry : given.entries) {
        const std::string& key = entry.first;
        const PlistValue& value = entry.second;
        // Points into keys, so assigning through it changes the result; it is null when nothing
        // was generated under this key.
        PlistValue* generated = keys.find(key);
        // The comparison dereferences generated without a null test and so relies on
        // plist.dictionary() holding the keys of this table. A key added to the table must be
        // generated there too.
        for (const auto& f : fixed) {
            if (key == f.key && *generated != value) {
                throw UsageError(option + " sets " + key + " to " + shown(value) +
                                 ", but the bundle's is " + shown(*generated) + ": " + f.fix);
            }
        }
        // Here the generated key may be absent, hence the null test; the file's value is then
        // taken as it is.
        for (const auto& s : shorthands) {
            if (key == s.key && generated && *generated != value) {
                throw UsageError(std::string(s.option) + " " + shown(*generated) +
                                 " disagrees with " + key + " " + shown(value) + " of " + option +
                                 ": give one of them");
            }
        }
        // For these keys the options add to the file's array and do not replace it: two document
        // types in the file and one from an option make three, the file's first. Arrays under
        // other keys are replaced whole.
        if (generated && generated->isArray() &&
            (key == "CFBundleDocumentTypes" || key == "UTExportedTypeDeclarations" ||
             key == "CFBundleURLTypes")) {
            if (!value.isArray()) {
                throw UsageError(option + " has " + key + " as " + describe(value.type) +
                                 ", not an array: the options add to an array");
            }
            // given is const, so its items are copied before the generated ones are appended.
            std::vector<PlistValue> items = value.items;
            items.insert(items.end(), generated->items.begin(), generated->items.end());
            *generated = PlistValue::ofArray(std::move(items));
            // Going on to keys.set would overwrite the joined array with the file's own.
            continue;
        }
        keys.set(key, value);
    }
    return propertyList::xml(keys);
}

} // namespace tool
