#ifndef OSTREL_OPTIONWORD_H
#define OSTREL_OPTIONWORD_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace tool {

/// One word of a command line, read as the JDK's tools read options: "--name=value" is the
/// option "--name" with its value in the same word; any other word is a name without one.
struct OptionWord {
    std::string name;
    std::optional<std::string> value;

    static OptionWord of(const std::string& word);

    /// The option's value: the one in its word, else the next argument, args[++i]. Throws
    /// UsageError "NAME needs a value: HINT" at the end of args.
    std::string valueFrom(const Arguments& args, std::size_t& i, const std::string& hint) const;

    /// Throws UsageError "NAME takes no value" when the word gave one.
    void requireNoValue() const;
};

/// The line for an option that is not among known: "unknown option '--mian-class': did you mean
/// --main-class?" when one is close, else "unknown option 'NAME': HINT".
std::string unknownOption(const std::string& name, const std::vector<std::string>& known,
                          const std::string& hint);

} // namespace tool

#endif
