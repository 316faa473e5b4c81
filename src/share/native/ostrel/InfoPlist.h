#ifndef OSTREL_INFOPLIST_H
#define OSTREL_INFOPLIST_H

#include <string>

namespace tool {

/// What a bundle's Contents/Info.plist says about it.
struct InfoPlist {
    std::string name;
    std::string identifier;
    std::string version;
    std::string minimumSystemVersion;
    std::string iconFile; ///< the file name in Contents/Resources; empty: no icon

    /// The XML property list, every string escaped.
    std::string text() const;
};

/// text with &, <, >, " and ' replaced by their XML entities.
std::string xmlEscaped(const std::string& text);

} // namespace tool

#endif
