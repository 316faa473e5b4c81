#ifndef OSTREL_DOCUMENTTYPE_H
#define OSTREL_DOCUMENTTYPE_H

#include <string>
#include <vector>

namespace tool {

/// A kind of document that the application opens, as Info.plist declares it.
struct DocumentType {
    std::string name;                    ///< CFBundleTypeName, which Finder shows
    std::vector<std::string> extensions; ///< file name extensions, lowercase, without the period
    std::string role = "Editor";         ///< CFBundleTypeRole: Editor or Viewer
};

/// The content type that macOS itself declares for files of extension (lowercase), for example
/// public.png for "png"; "" when it declares none that every supported macOS has, and the
/// application declares a type of its own for them.
std::string systemTypeOf(const std::string& extension);

} // namespace tool

#endif
