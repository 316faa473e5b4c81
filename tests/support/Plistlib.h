#ifndef OSTREL_PLISTLIB_H
#define OSTREL_PLISTLIB_H

#include <string>

namespace testing_support {

/// Python's plistlib, the property-list reader that the tests hold what the tool writes against.
namespace plistlib {

/// Why it cannot be used here (no python3, or a python3 without plistlib); empty when it can.
/// A test skips only for this: a file that plistlib cannot read is a failure, not a skip.
std::string unavailable();

/// The property list in the file as JSON with sorted keys, as json.dumps writes it; when plistlib
/// cannot read it (no well-formed property list), "not read: " and the last line of Python's
/// error.
std::string asJson(const std::string& path);

} // namespace plistlib

} // namespace testing_support

#endif
