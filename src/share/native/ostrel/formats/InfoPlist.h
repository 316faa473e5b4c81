#ifndef OSTREL_INFOPLIST_H
#define OSTREL_INFOPLIST_H

#include <optional>
#include <string>
#include <vector>

#include "formats/DocumentType.h"
#include "formats/PlistValue.h"

namespace tool {

/// What a bundle's Contents/Info.plist says about it, as `ostrel bundle` writes it.
struct InfoPlist {
    std::string name;
    std::string identifier;
    std::string version;
    std::string minimumSystemVersion;
    std::string iconFile; ///< the file name in Contents/Resources; empty: no icon
    /// The keys an application adds as it needs them; empty: left out.
    std::vector<DocumentType> documentTypes;
    std::vector<std::string> urlSchemes;
    std::string category;  ///< LSApplicationCategoryType
    std::string copyright; ///< NSHumanReadableCopyright

    /// Every key: the ones every bundle has, in a fixed order, then CFBundleDocumentTypes (a
    /// rank of Owner for a type of only the application's own extensions, else Default),
    /// UTExportedTypeDeclarations (a type IDENTIFIER.EXT for the extensions of a document type
    /// that macOS declares no type for), CFBundleURLTypes, LSApplicationCategoryType and
    /// NSHumanReadableCopyright, each when there is something to say.
    PlistValue dictionary() const;

    /// The XML property list of dictionary(). Without the keys an application adds, it is the
    /// text bundles have always had, written here with every string escaped; with them, the
    /// property-list library writes it. Throws std::runtime_error for a value that XML cannot
    /// hold (propertyList::unwritable).
    std::string text() const;
};

/// An existing Info.plist, as the doctor reads it.
struct InfoPlistFile {
    enum class State { Missing, Unreadable, Unparsable, Read };

    State state = State::Missing;
    /// Unreadable: the system's text; Unparsable: why, as a clause ("it is empty").
    std::string error;
    PlistValue keys; ///< Read: the top-level dictionary
    /// CFBundleExecutable's text; none when the key is absent or not a string.
    std::optional<std::string> bundleExecutable;

    /// Reads the XML or binary property list at path.
    static InfoPlistFile read(const std::string& path);
    /// The same for the file's content.
    static InfoPlistFile parse(const std::string& content);
};

/// text with &, <, >, " and ' replaced by their XML entities.
std::string xmlEscaped(const std::string& text);

} // namespace tool

#endif
