#ifndef OSTREL_TOOL_H
#define OSTREL_TOOL_H

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

/// The `ostrel` command: a table of subcommands and the dispatcher in front of it.
namespace tool {

/// Where a subcommand writes: the result a script wants goes to out, everything for people
/// (progress, findings, errors) to err.
struct Streams {
    std::ostream& out;
    std::ostream& err;
};

/// A subcommand's arguments, after `ostrel NAME`. "--help" among them asks for its help text.
using Arguments = std::vector<std::string>;

/// Runs a subcommand. Returns its exit status: 0 done, 1 the job found or met a problem.
/// Throws UsageError for arguments it cannot take (status 2); any other std::exception is a
/// failure of the job (status 1). Either is reported as "ostrel NAME: <what()>".
using Run = int (*)(const Arguments& args, Streams& streams);

struct Subcommand {
    const char* name;
    const char* summary; ///< one line, for `ostrel help`
    Run run;
};

/// Wrong usage: names the option and the fix in one line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Every subcommand, in the order `ostrel help` lists them.
const std::vector<Subcommand>& subcommands();

/// The usage text that `ostrel help` prints, made from the table.
std::string usage();

/// The whole command: args are argv without the program name. Never throws.
int main(const Arguments& args, Streams& streams);

} // namespace tool

#endif
