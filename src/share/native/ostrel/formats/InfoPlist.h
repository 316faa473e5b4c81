#ifndef OSTREL_INFOPLIST_H
#define OSTREL_INFOPLIST_H

#include <optional>
#include <string>

namespace tool {

/// What a bundle's Contents/Info.plist says about it, as `ostrel bundle` writes it.
struct InfoPlist {
    std::string name;
    std::string identifier;
    std::string version;
    std::string minimumSystemVersion;
    std::string iconFile; ///< the file name in Contents/Resources; empty: no icon

    /// The XML property list, every string escaped.
    std::string text() const;
};

/// An existing Info.plist, as far as the doctor reads it: which executable it names.
struct InfoPlistFile {
    enum class State { Missing, Unreadable, Binary, Read };

    State state = State::Missing;
    std::string error; ///< the system's text, for Unreadable
    /// CFBundleExecutable's string, entities decoded; empty when the key is absent.
    std::optional<std::string> bundleExecutable;

    /// Reads the XML form of the file at path; a binary property list is only recognised.
    static InfoPlistFile read(const std::string& path);
    /// The same for the file's content.
    static InfoPlistFile parse(const std::string& content);
};

/// text with &, <, >, " and ' replaced by their XML entities.
std::string xmlEscaped(const std::string& text);

} // namespace tool

#endif
