/*
 * Splits a command-line word into an option name and an optional value, and words the errors for
 * misused options. After of() has split the word, valueFrom() fetches a value or requireNoValue()
 * refuses one; unknownOption() only returns its message.
 */
#include "cli/OptionWord.h"

#include <algorithm>

#include "cli/NameSuggestion.h"

namespace tool {

OptionWord OptionWord::of(const std::string& word) {
    const std::string::size_type equals = word.find('=');
    // "--a=b=c" splits at the first '=' into "--a" and "b=c", and "--a=" has an empty value, which
    // still counts as given; "-a=b" and "--=b" stay whole.
    if (word.compare(0, 2, "--") != 0 || equals == std::string::npos || equals == 2) {
        return {word, std::nullopt};
    }
    return {word.substr(0, equals), word.substr(equals + 1)};
}

std::string OptionWord::valueFrom(const Arguments& args, std::size_t& i,
                                  const std::string& hint) const {
    if (value) {
        return *value;
    }
    if (i + 1 >= args.size()) {
        throw UsageError(name + " needs a value: " + hint);
    }
    // Moves the caller's index onto the value, so that its loop does not read it as an option.
    return args[++i];
}

void OptionWord::requireNoValue() const {
    if (value) {
        throw UsageError(name + " takes no value: give " + name + " alone");
    }
}

std::string unknownOption(const std::string& name, const std::vector<std::string>& known,
                          const std::string& hint) {
    // Compared without their dashes, which would make every option look close to another.
    const auto bare = [](const std::string& option) {
        // For a word of dashes alone the search gives npos; min() makes that the size, and
        // substr() returns an empty string instead of throwing.
        return option.substr(std::min(option.find_first_not_of('-'), option.size()));
    };
    std::vector<std::string> bareKnown;
    for (const std::string& option : known) {
        bareKnown.push_back(bare(option));
    }
    const std::string suggestion = suggestName(bare(name), bareKnown);
    // bareKnown runs parallel to known, so this position finds the option with its dashes.
    const auto meant = std::find(bareKnown.begin(), bareKnown.end(), suggestion);
    return "unknown option '" + name + "': " +
           (suggestion.empty() ? hint : "did you mean " + known[meant - bareKnown.begin()] + "?");
}

} // namespace tool
