#ifndef OSTREL_INFOPLISTKEYS_H
#define OSTREL_INFOPLISTKEYS_H

#include <string>
#include <vector>

#include "formats/DocumentType.h"
#include "formats/InfoPlist.h"

namespace tool {

struct BundleOptions;

/// --document-type's value, NAME:EXT[,EXT...][:ROLE] with ROLE Editor (the default) or Viewer,
/// extensions lowercased. Throws UsageError naming what is wrong and the form.
DocumentType parseDocumentType(const std::string& value);

/// Checks the values of --url-scheme (RFC 3986: a letter, then letters, digits, '+', '-' and
/// '.'), --category (an application category, public.app-category.NAME) and --copyright (UTF-8
/// text), and that no extension and no scheme is given twice. Throws UsageError naming the
/// option and the fix.
void checkInfoPlistKeys(const BundleOptions& options);

/// The application categories that LSApplicationCategoryType takes.
const std::vector<std::string>& applicationCategories();

/// Contents/Info.plist's text: plist's, with the top-level dictionary of the property list at
/// file (--info-plist; "" for none) merged in. A key of the file replaces the generated one,
/// except that CFBundleExecutable, CFBundlePackageType and CFBundleIdentifier must agree with
/// it, the file's CFBundleDocumentTypes, UTExportedTypeDeclarations and CFBundleURLTypes come
/// before those of the options, and its LSApplicationCategoryType and NSHumanReadableCopyright
/// must agree with --category and --copyright. Throws UsageError when the file cannot be read
/// as a property list of a dictionary, or does not agree.
std::string infoPlistText(const InfoPlist& plist, const std::string& file);

} // namespace tool

#endif
