#ifndef OSTREL_INFOPLIST_H
#define OSTREL_INFOPLIST_H

#include <optional>
#include <string>

namespace tool {

/// The one thing the doctor needs from a bundle's Info.plist: which executable it names.
struct InfoPlist {
    enum class State { Missing, Unreadable, Binary, Read };

    State state = State::Missing;
    std::string error;  ///< the system's text, for Unreadable
    /// CFBundleExecutable's string, entities decoded; empty when the key is absent.
    std::optional<std::string> bundleExecutable;

    /// Reads the XML form of the file at path; a binary property list is only recognised.
    static InfoPlist read(const std::string& path);
    /// The same for the file's content.
    static InfoPlist parse(const std::string& content);
};

} // namespace tool

#endif
