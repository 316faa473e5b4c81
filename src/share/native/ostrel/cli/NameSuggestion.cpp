#include "cli/NameSuggestion.h"

#include <algorithm>
#include <utility>

namespace tool {

namespace {

std::string fold(const std::string& name) {
    std::string folded;
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '\r') {
            continue;
        }
        // Folds ASCII letters only, whatever the locale; other bytes are compared as they are.
        folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded;
}

} // namespace

std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::vector<std::string> nearNames(const std::string& name, const std::vector<std::string>& known,
                                   std::size_t limit) {
    const std::string folded = fold(name);
    if (folded.empty()) {
        return {};
    }
    const std::size_t farthest = std::min<std::size_t>(2, folded.size() / 3);
    std::vector<std::pair<std::size_t, const std::string*>> close;
    for (const std::string& candidate : known) {
        // Names from a file can be of any length, and class names are long: one that differs
        // in length by more than the distance allowed is not measured, which would cost the
        // product of the lengths.
        const std::string other = fold(candidate);
        if (std::max(other.size(), folded.size()) - std::min(other.size(), folded.size()) >
            farthest) {
            continue;
        }
        const std::size_t d = editDistance(folded, other);
        if (d <= farthest) {
            close.emplace_back(d, &candidate);
        }
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < close.size() && i < limit; ++i) {
        names.push_back(*close[i].second);
    }
    return names;
}

std::string suggestName(const std::string& name, const std::vector<std::string>& known) {
    const std::vector<std::string> names = nearNames(name, known, 1);
    return names.empty() ? std::string() : names.front();
}

} // namespace tool
