#ifndef OSTREL_PROPERTYLIST_H
#define OSTREL_PROPERTYLIST_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/PlistValue.h"

namespace tool {

/// Property lists read and written by a property-list library of the platform layer, in both of
/// the forms macOS reads: XML and binary.
namespace propertyList {

/// The largest property list read: an Info.plist holds a few kilobytes, a large one some
/// hundred.
inline constexpr std::size_t maximumSize = 1024 * 1024;
/// The largest binary property list read, a third of the XML form's size for the same keys: the
/// library's binary reader takes time that grows with the square of the nesting, and a hostile
/// file of this size keeps it busy for a second at most.
inline constexpr std::size_t maximumBinarySize = 128 * 1024;
/// The deepest nesting of arrays and dictionaries read: an Info.plist nests three or four.
inline constexpr int maximumDepth = 64;
/// The most values, and bytes of text and data, that a binary list may expand to once its
/// shared objects are copied to each place that refers to them: about what an XML list of
/// maximumSize can hold, which shares nothing.
inline constexpr std::uint64_t maximumValues = 100000;
inline constexpr std::uint64_t maximumTextBytes = maximumSize;

/// The value of an XML or binary property list. Throws std::runtime_error with what makes it
/// unreadable as a clause ("it is empty", "it holds a NUL byte", "it nests deeper than 64
/// levels", ...): larger than maximumSize (maximumBinarySize for the binary form), nested deeper
/// than maximumDepth, a binary list that expands past maximumValues or maximumTextBytes
/// (measured before the library reads it), text that is not UTF-8 (isUtf8), a NUL byte in the
/// text (on which the library's readers abort), in the XML form a control character that XML
/// 1.0 does not allow (firstXmlControl), raw or as a character reference, which the library
/// accepts; a UID (the type only archives hold), or bytes the library cannot read as a
/// property list.
PlistValue parse(const std::string& bytes);

/// Why value cannot be written as an XML property list that reads back as it is, as a clause
/// naming the string or key ("its string under \"NSFoo\" holds U+001B, which XML 1.0 does not
/// allow"); "" when it can. A carriage return counts: the library writes it raw, and a reader
/// takes it for a line feed.
std::string unwritable(const PlistValue& value);

/// The XML property list of value, as the library writes it: Apple's DOCTYPE, tab indents.
/// Its strings and keys hold no NUL byte and nest no deeper than maximumDepth. Throws
/// std::runtime_error with unwritable's clause for a value it cannot write.
std::string xml(const PlistValue& value);

} // namespace propertyList

} // namespace tool

#endif
