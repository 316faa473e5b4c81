#ifndef OSTREL_JARMANIFEST_H
#define OSTREL_JARMANIFEST_H

#include <map>
#include <string>
#include <vector>

namespace tool {

/// The main section of a jar's META-INF/MANIFEST.MF, the attributes that say how the jar is
/// started and what it needs: "Name: value" lines up to the first empty one, a line that begins
/// with one space continuing the one before it. Attribute names are compared without case, as
/// the runtime compares them.
class JarManifest {
public:
    /// Any text gives a manifest: lines that are no attribute are passed over.
    static JarManifest parse(const std::string& text);

    /// The attribute's value, "" when there is none.
    std::string value(const std::string& name) const;

    std::string mainClass() const { return value("Main-Class"); }
    /// Class-Path: its entries in order, as written: URLs, relative ones to the jar's
    /// directory (checks/ManifestClassPath.h resolves them as the runtime does).
    std::vector<std::string> classPath() const;
    /// Multi-Release: true, in any case.
    bool multiRelease() const;

private:
    std::map<std::string, std::string> attributes; ///< by lower-case name
};

} // namespace tool

#endif
