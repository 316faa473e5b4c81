#ifndef OSTREL_INFOPLISTREPORT_H
#define OSTREL_INFOPLISTREPORT_H

#include <string>

#include "formats/PlistValue.h"

namespace tool {

struct Diagnosis;

/// The doctor's findings on the keys of Info.plist that macOS reads besides CFBundleExecutable:
/// an icon file that CFBundleIconFile or a document type's CFBundleTypeIconFile names and
/// Contents/Resources lacks, a CFBundleDocumentTypes or CFBundleURLTypes that is no array, and
/// a URL scheme declared twice. keys is the top-level dictionary of the bundle at bundleRoot.
void reportInfoPlistKeys(const PlistValue& keys, const std::string& bundleRoot, Diagnosis& d);

} // namespace tool

#endif
