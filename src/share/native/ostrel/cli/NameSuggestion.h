#ifndef OSTREL_NAMESUGGESTION_H
#define OSTREL_NAMESUGGESTION_H

#include <cstddef>
#include <string>
#include <vector>

namespace tool {

/// The known name that name most likely means, or "" when none is close: equal once case and
/// spaces are ignored, else at most two letters off (an added, missing, changed or swapped
/// letter counts one), and never more than a third of the name's letters. The first of equally
/// close names wins.
std::string suggestName(const std::string& name, const std::vector<std::string>& known);

/// Up to limit known names that are as close to name as suggestName asks, the closest first
/// (equally close ones in the order of known).
std::vector<std::string> nearNames(const std::string& name, const std::vector<std::string>& known,
                                   std::size_t limit);

/// The edit distance of a and b with adjacent transpositions (optimal string alignment): an
/// added, missing, changed or swapped letter counts one. Costs the product of the lengths.
std::size_t editDistance(const std::string& a, const std::string& b);

} // namespace tool

#endif
