#ifndef OSTREL_CFGVOCABULARY_H
#define OSTREL_CFGVOCABULARY_H

#include <string>
#include <vector>

#include "CfgFile.h"

/// What the launcher makes of each name of its configuration, for explaining a file.
namespace tool::cfg {

typedef CfgFile::Id<CfgFile::SectionNameTag> SectionId;
typedef CfgFile::Id<CfgFile::PropertyNameTag> PropertyId;

/// Every name the parser knows, in the order of their constants.
const std::vector<SectionId>& sections();
const std::vector<PropertyId>& properties();
std::vector<std::string> sectionNames();
std::vector<std::string> propertyNames();

/// The section that the launcher reads property from; null for a property it never reads.
const SectionId* readerSection(const PropertyId& property);

/// Whether the value is a class or module name or a path, where surrounding spaces are never
/// meant.
bool isNameOrPath(const PropertyId& property);

/// Whether the launcher uses only the last of the property's values.
bool isSingleValued(const PropertyId& property);

} // namespace tool::cfg

#endif
