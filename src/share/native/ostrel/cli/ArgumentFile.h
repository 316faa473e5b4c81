#ifndef OSTREL_ARGUMENTFILE_H
#define OSTREL_ARGUMENTFILE_H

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
/// a comment to the end of the line. Throws UsageError, naming file, for a NUL byte.
std::vector<std::string> argumentFileWords(const std::string& text, const std::string& file);

/// args with every "@FILE" replaced by the arguments FILE holds (not expanded again), "@@X"
/// by "@X"; "@" alone, and every argument from a "--" on, stay as they are. Throws UsageError
/// for a file that is missing or cannot be read, or holds a NUL byte.
Arguments expandArgumentFiles(const Arguments& args);

} // namespace tool

#endif
