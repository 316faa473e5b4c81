#ifndef OSTREL_BINARYPLIST_H
#define OSTREL_BINARYPLIST_H

#include <cstdint>
#include <string>

namespace tool {

/// The size of what a binary property list becomes once read. Its objects refer to each other by
/// number, and a reader makes a copy of an object at every reference to it: 40 arrays that each
/// name the next one twice fit in 250 bytes and read as 2^41 values. The library that reads
/// property lists does so; this measures the expansion first, from the list's trailer, offset
/// table and object headers, and leaves the reading to the library.
namespace binaryPlist {

struct Limits {
    std::uint64_t values;    ///< values of the expansion, dictionary keys included
    std::uint64_t textBytes; ///< bytes of its strings, keys and data
    int depth;               ///< the deepest nesting: the top value is at depth 0
};

/// Throws std::runtime_error with a clause when the binary property list bytes would expand
/// beyond limits ("it nests deeper than 64 levels", "it is a binary property list whose shared
/// values expand to more than N values"), when a value holds itself, or when its trailer,
/// offset table, object headers or references point outside it ("it is a binary property list
/// that cannot be read"). Reads each object's header and references once: time and memory grow
/// with the size of bytes alone, whatever the expansion.
void checkExpansion(const std::string& bytes, const Limits& limits);

} // namespace binaryPlist

} // namespace tool

#endif
