#ifndef OSTREL_CFGFILE_H
#define OSTREL_CFGFILE_H

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

/// The launcher configuration: named sections of named properties, each property an ordered
/// list of values. A value type: copies are deep and independent.
class CfgFile {
public:
    /// A section or property name. Points to a static text it does not own; two Ids compare
    /// by their texts, never by the pointers. The tag keeps section and property names apart.
    template <class Tag>
    class Id {
    public:
        explicit constexpr Id(const char* str) : str(str) {}

        std::string name() const { return str; }
        bool operator<(const Id& other) const { return std::strcmp(str, other.str) < 0; }
        bool operator==(const Id& other) const { return std::strcmp(str, other.str) == 0; }
        bool operator!=(const Id& other) const { return !(*this == other); }

    private:
        const char* str;
    };

    struct SectionNameTag {};
    struct PropertyNameTag {};

    typedef std::map<Id<PropertyNameTag>, std::vector<std::string>> PropertyMap;
    typedef std::map<std::string, std::string> MacroMap;

    CfgFile() = default;

    /// What load() passes over or replaces, for a caller that explains a file rather than
    /// launching from it. Line numbers count from 1. Every callback runs during load(); none
    /// may throw.
    class LoadObserver {
    public:
        enum class Skip {
            BeforeFirstSection, ///< no section header came before the line
            InUnknownSection,   ///< the line belongs to a section of an unknown name
            UnknownProperty,    ///< a known section, a property of an unknown name
        };

        /// A section header; known tells whether the name is one of SectionName's.
        virtual void sectionHeader(std::int64_t line, const std::string& name, bool known) = 0;
        /// A property line that was kept; hasSeparator is false for a line without '=', whose
        /// whole text became the name and whose value is empty.
        virtual void propertyAdded(std::int64_t line, const Id<SectionNameTag>& section,
                                   const Id<PropertyNameTag>& property, const std::string& value,
                                   bool hasSeparator) = 0;
        /// A line that was dropped; name and value as split at the first unescaped '='.
        virtual void lineSkipped(std::int64_t line, Skip reason, const std::string& name,
                                 const std::string& value, bool hasSeparator) = 0;
        /// The block of the section header at headerLine was stored; replaced tells whether it
        /// took the place of an earlier block of that section.
        virtual void blockStored(std::int64_t headerLine, const Id<SectionNameTag>& section,
                                 bool replaced) = 0;
        /// A section header without ']', at which load() stops and throws.
        virtual void headerUnclosed(std::int64_t line) = 0;

    protected:
        ~LoadObserver() = default;
    };

    /// Reads the configuration file at path. Throws the launcher's error when the file cannot be
    /// opened, a section header lacks its ']', or reading stops before the end of the file; never
    /// returns a partial configuration.
    static CfgFile load(const std::string& path);
    /// load(path), telling observer about every line it skips and every block it stores.
    static CfgFile load(const std::string& path, LoadObserver& observer);

    /// The section's properties; an empty map when the section is absent. The reference stays
    /// valid while this CfgFile lives unchanged.
    const PropertyMap& getProperties(const Id<SectionNameTag>& section) const;

    /// Replaces the property's values with a copy of values, adding the property and the section
    /// when they are missing.
    CfgFile& setPropertyValue(const Id<SectionNameTag>& section,
                              const Id<PropertyNameTag>& property,
                              const std::vector<std::string>& values);

    /// A copy with every macro name replaced in every value until a full pass over the macros
    /// changes nothing. Throws the launcher's error when that point is never reached: at once
    /// when a piece of a value provably reappears in its own expansion, otherwise when a value
    /// exceeds a work limit (several MiB of pass results) without settling.
    CfgFile expandMacros(const MacroMap& macros) const;

    /// The property's last value; "" for an empty list (which the parser never stores).
    static std::string asString(const PropertyMap::value_type& property);

    /// All values joined with ':'.
    static std::string asPathList(const PropertyMap::value_type& property);

private:
    typedef std::map<Id<SectionNameTag>, PropertyMap> SectionMap;

    static CfgFile load(const std::string& path, LoadObserver* observer);

    SectionMap sections;
    PropertyMap emptyProperties;
};

namespace SectionName {
inline constexpr CfgFile::Id<CfgFile::SectionNameTag> Application("Application");
inline constexpr CfgFile::Id<CfgFile::SectionNameTag> JavaOptions("JavaOptions");
inline constexpr CfgFile::Id<CfgFile::SectionNameTag> AppCDSJavaOptions("AppCDSJavaOptions");
inline constexpr CfgFile::Id<CfgFile::SectionNameTag> AppCDSGenerateCacheJavaOptions(
    "AppCDSGenerateCacheJavaOptions");
inline constexpr CfgFile::Id<CfgFile::SectionNameTag> ArgOptions("ArgOptions");
} // namespace SectionName

namespace PropertyName {
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> version("app.version");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> mainjar("app.mainjar");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> mainmodule("app.mainmodule");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> mainclass("app.mainclass");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> classpath("app.classpath");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> modulepath("app.modulepath");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> runtime("app.runtime");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> splash("app.splash");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> memory("app.memory");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> arguments("arguments");
inline constexpr CfgFile::Id<CfgFile::PropertyNameTag> javaOptions("java-options");
} // namespace PropertyName

#endif
