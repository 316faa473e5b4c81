/*
 * Builds, searches, changes and compares property-list values held in one struct, where the type
 * says which field counts. The factories set the type and that one field and leave the others at
 * their defaults. A dictionary is a vector of pairs searched from the front, which keeps its
 * order, and set looks a key up before it adds one, so it never makes a duplicate.
 */
#include "formats/PlistValue.h"

namespace tool {

PlistValue PlistValue::ofString(std::string text) {
    PlistValue value;
    value.type = Type::String;
    value.text = std::move(text);
    return value;
}

PlistValue PlistValue::ofBoolean(bool boolean) {
    PlistValue value;
    value.type = Type::Boolean;
    value.boolean = boolean;
    return value;
}

PlistValue PlistValue::ofArray(std::vector<PlistValue> items) {
    PlistValue value;
    value.type = Type::Array;
    value.items = std::move(items);
    return value;
}

PlistValue PlistValue::ofStrings(const std::vector<std::string>& texts) {
    std::vector<PlistValue> items;
    for (const std::string& text : texts) {
        items.push_back(ofString(text));
    }
    return ofArray(std::move(items));
}

const PlistValue* PlistValue::find(const std::string& key) const {
    for (const Entry& entry : entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

PlistValue* PlistValue::find(const std::string& key) {
    // Borrows the const lookup; dropping const again is sound because this overload runs on an
    // object that is not const.
    return const_cast<PlistValue*>(static_cast<const PlistValue*>(this)->find(key));
}

void PlistValue::set(const std::string& key, PlistValue value) {
    if (PlistValue* existing = find(key)) {
        *existing = std::move(value);
    } else {
        // Growing the vector can move its entries, so a pointer that find returned earlier may
        // dangle after this.
        entries.emplace_back(key, std::move(value));
    }
}

bool PlistValue::operator==(const PlistValue& other) const {
    if (type != other.type) {
        return false;
    }
    switch (type) {
    case Type::String:
    case Type::Data: return text == other.text;
    case Type::Integer: return integer == other.integer;
    case Type::Real:
    // Compared exactly, with no tolerance; a NaN equals nothing, itself included.
    case Type::Date: return real == other.real;
    case Type::Boolean: return boolean == other.boolean;
    case Type::Array: return items == other.items;
    case Type::Dictionary: return entries == other.entries;
    }
    // Reached only by a type outside the enumeration, since each named one returns above.
    return false;
}

const char* describe(PlistValue::Type type) {
    switch (type) {
    case PlistValue::Type::String: return "a string";
    case PlistValue::Type::Integer: return "an integer";
    case PlistValue::Type::Real: return "a real number";
    case PlistValue::Type::Boolean: return "a boolean";
    case PlistValue::Type::Date: return "a date";
    case PlistValue::Type::Data: return "data";
    case PlistValue::Type::Array: return "an array";
    case PlistValue::Type::Dictionary: return "a dictionary";
    }
    return "a value";
}

} // namespace tool
