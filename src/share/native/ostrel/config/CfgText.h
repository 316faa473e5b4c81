#ifndef OSTREL_CFGTEXT_H
#define OSTREL_CFGTEXT_H

#include <string>
#include <vector>

namespace tool {

/// Edits of a launcher configuration's text that keep every other line as it is.
namespace cfgText {

/// The text with "java-options=OPTION" lines for options at the start of the [JavaOptions]
/// block that the launcher reads (the last one with a property: a later block of a section
/// replaces an earlier one), so that the application's own options come after them and win;
/// a new [JavaOptions] block at the end when there is none.
std::string insertJavaOptions(const std::string& text, const std::vector<std::string>& options);

} // namespace cfgText

} // namespace tool

#endif
