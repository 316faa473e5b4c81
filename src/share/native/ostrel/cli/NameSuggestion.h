#ifndef OSTREL_NAMESUGGESTION_H
#define OSTREL_NAMESUGGESTION_H

#include <string>
#include <vector>

namespace tool {

/// The known name that name most likely means, or "" when none is close: equal once case and
/// spaces are ignored, else at most two letters off (an added, missing, changed or swapped
/// letter counts one), and never more than a third of the name's letters. The first of equally
/// close names wins.
std::string suggestName(const std::string& name, const std::vector<std::string>& known);

} // namespace tool

#endif
