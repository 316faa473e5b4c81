#ifndef OSTREL_COMMAND_H
#define OSTREL_COMMAND_H

// The command-line toolkit that every subcommand builds on: the shape of a subcommand and its
// usage errors, the process runner for the tools it starts (Process.h), whole files
// (FileText.h), the staging directory an output is made in (Staging.h), JSON output, quoting of
// names and sizes in messages, near-name suggestions and the check of UTF-8 text. This folder uses
// the standard library and the platform layer only; no other folder of the tool is included from
// here.

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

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
    /// Asked for --json (before any "--"), it reports a refusal or failure as one object
    /// {"error": "<what()>"} on out as well, its argument files' included: a script that asked
    /// for JSON always gets some.
    bool jsonErrors = false;
};

/// Wrong usage: names the option and the fix in one line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tool

#endif
