#ifndef OSTREL_PLISTVALUE_H
#define OSTREL_PLISTVALUE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tool {

/// One value of a property list, as the tool checks, merges and reports them. The property-list
/// library reads into it and writes from it (formats/PropertyList.h); nothing else here knows
/// that library.
struct PlistValue {
    enum class Type { String, Integer, Real, Boolean, Date, Data, Array, Dictionary };
    using Entry = std::pair<std::string, PlistValue>;

    Type type = Type::Dictionary;
    std::string text;         ///< a String's UTF-8 text; Data's bytes
    std::int64_t integer = 0; ///< an Integer's value
    double real = 0;          ///< a Real's value; a Date's seconds since 2001-01-01 00:00 UTC
    bool boolean = false;
    std::vector<PlistValue> items; ///< an Array's
    std::vector<Entry> entries;    ///< a Dictionary's, in the order written; no key twice

    static PlistValue ofString(std::string text);
    static PlistValue ofBoolean(bool value);
    static PlistValue ofArray(std::vector<PlistValue> items);
    static PlistValue ofStrings(const std::vector<std::string>& texts); ///< an Array of Strings

    bool isString() const { return type == Type::String; }
    bool isArray() const { return type == Type::Array; }
    bool isDictionary() const { return type == Type::Dictionary; }

    /// In a Dictionary: the value under key, or nullptr.
    const PlistValue* find(const std::string& key) const;
    PlistValue* find(const std::string& key);
    /// In a Dictionary: replaces the value under key where it stands, else adds key at the end.
    void set(const std::string& key, PlistValue value);

    /// The same type and value; a Dictionary's entries in the same order.
    bool operator==(const PlistValue& other) const;
    bool operator!=(const PlistValue& other) const { return !(*this == other); }
};

/// "a string", "an array", ...: a type in a message.
const char* describe(PlistValue::Type type);

} // namespace tool

#endif
