#ifndef OSTREL_ARGUMENTFILE_H
#define OSTREL_ARGUMENTFILE_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace tool {

/// The arguments that the text of an argument file holds, read as the JDK's own tools read
/// theirs: arguments are separated by spaces, tabs, line ends and form feeds; double or single
/// quotes group (and are removed), parts of one argument join ("a"b gives ab, "" is an empty
/// argument); inside quotes a backslash escapes (\n \t \r \f, any other character stands for
/// itself) and one before a line end continues the argument after the next line's leading
/// blanks, while any other line end closes the quote and ends the argument; outside quotes a
/// backslash is an ordinary character; '#' outside quotes ends the argument before it and starts
/// a comment to the end of the line. Returns at most maximum + 1 arguments: reading stops at the
/// one past maximum. Throws UsageError, naming file, for a NUL byte.
std::vector<std::string> argumentFileWords(
    const std::string& text, const std::string& file,
    std::size_t maximum = std::numeric_limits<std::size_t>::max());

/// What the argument files of one command line may hold together: far more than a command line
/// takes (1 MiB on macOS), where a class path of thousands of jars fits, and little enough that
/// they are read in a moment.
struct ArgumentFileLimits {
    std::uintmax_t bytes = 16 << 20;
    std::size_t arguments = 100000;
};

/// args with every "@FILE" replaced by the arguments FILE holds (not expanded again), "@@X"
/// by "@X"; "@" alone, and every argument from a "--" on, stay as they are. Throws UsageError
/// for a file that is missing or cannot be read, holds a NUL byte, or takes the files together
/// past one of limits.
Arguments expandArgumentFiles(const Arguments& args,
                              const ArgumentFileLimits& limits = ArgumentFileLimits());

} // namespace tool

#endif
