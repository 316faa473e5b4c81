#include "Tool.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "bundle/BundleCommand.h"
#include "clean/CleanCommand.h"
#include "cli/ArgumentFile.h"
#include "cli/Interrupts.h"
#include "cli/Json.h"
#include "doctor/DoctorCommand.h"
#include "package/PackageCommand.h"

#ifndef OSTREL_VERSION
#error "OSTREL_VERSION: the project's version, set by the build"
#endif

namespace tool {

namespace {

// Declared ahead of the table, which holds its address, while its body searches that table through
// find().
int help(const Arguments& args, Streams& streams);

const char* const helpText =
    "usage: ostrel help [COMMAND]\n"
    "\n"
    "Without COMMAND, lists the commands; with one, prints its help, as 'ostrel COMMAND --help'\n"
    "does.\n";

const std::vector<Subcommand> table = {
    {"bundle", "assemble NAME.app: launcher, configuration, application, reduced runtime", bundle},
    {"doctor", "say why a bundle will not start, without starting it", doctor, true},
    {"package", "archive NAME.app as zip or tar.gz, or (macOS) a disk image, and notarize it",
     package},
    {"clean", "empty the caches of runtimes and scans that ostrel keeps for later bundles", clean},
    {"help", "this text, or with a command's name its help", help},
};

// Compares names exactly; the pointer leads into the static table, and an unknown name gives
// nullptr.
const Subcommand* find(const std::string& name) {
    for (const Subcommand& command : table) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

int help(const Arguments& args, Streams& streams) {
    if (args.empty()) {
        streams.out << usage();
        return 0;
    }
    // Arguments after the first are ignored.
    const std::string& name = args.front();
    if (name == "help" || name == "--help" || name == "-h") {
        streams.out << helpText;
        return 0;
    }
    const Subcommand* command = find(name);
    if (!command) {
        // Caught in main, which prefixes "ostrel help: " and returns 2.
        throw UsageError("no command '" + name + "': see 'ostrel help'");
    }
    return command->run({"--help"}, streams);
}

/// Whether args hold --json before any "--".
bool asksForJson(const Arguments& args) {
    const Arguments::const_iterator end = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin(), end, "--json") != end;
}

/// "PREFIX: WHAT" on err, and the JSON object too when command (if any) reports in JSON and
/// args ask for it. Returns status.
int refuse(const Subcommand* command, const Arguments& args, const std::string& prefix,
           const std::string& what, int status, Streams& streams) {
    if (command && command->jsonErrors && asksForJson(args)) {
        streams.out << "{\"error\": " << jsonString(what) << "}\n";
    }
    streams.err << prefix << ": " << what << "\n";
    return status;
}

} // namespace

const std::vector<Subcommand>& subcommands() {
    return table;
}

std::string usage() {
    std::string text = "usage: ostrel COMMAND [ARG...]\n"
                       "       ostrel --version\n\nCommands:\n";
    for (const Subcommand& command : table) {
        std::string name = command.name;
        // Pads to ten columns: "doctor" gets four spaces, and the summaries line up. A longer name
        // would be cut.
        name.resize(10, ' ');
        text += "  " + name + command.summary + "\n";
    }
    text += "\n'ostrel COMMAND --help' describes a command. An option's value may follow it as\n"
            "--option=value. An argument @FILE stands for the arguments that FILE holds, read as\n"
            "the JDK's tools read their argument files (quotes group, # starts a comment);\n"
            "@@X is the argument @X.\n"
            "Exit status: 0 done, 1 the command found or met a problem, 2 wrong usage.\n";
    return text;
}

int main(const Arguments& given, Streams& streams) {
    Arguments args;
    try {
        args = expandArgumentFiles(given);
    } catch (const std::exception& e) {
        // The command, when it is named before the argument file, still answers as it does.
        const Subcommand* named = given.empty() ? nullptr : find(given.front());
        return refuse(named, given, "ostrel", e.what(), dynamic_cast<const UsageError*>(&e) ? 2 : 1,
                      streams);
    }
    if (args.empty()) {
        streams.err << usage();
        return 2;
    }
    const std::string& name = args.front();
    if (name == "--help" || name == "-h") {
        streams.out << usage();
        return 0;
    }
    if (name == "--version") {
        streams.out << "ostrel " << OSTREL_VERSION << "\n";
        return 0;
    }
    const Subcommand* command = find(name);
    if (!command) {
        streams.err << "ostrel: unknown command '" << name << "'\n" << usage();
        return 2;
    }
    const interrupts::Scope catching;
    const Arguments rest(args.begin() + 1, args.end());
    const std::string prefix = "ostrel " + name;
    try {
        return command->run(rest, streams);
    } catch (const interrupts::Interrupted& e) {
        // What it made is gone by now; main ends the process by the signal itself.
        return refuse(command, rest, prefix, e.what(), 128 + e.signal(), streams);
    } catch (const UsageError& e) {
        return refuse(command, rest, prefix, e.what(), 2, streams);
    } catch (const std::exception& e) {
        return refuse(command, rest, prefix, e.what(), 1, streams);
    } catch (...) {
        return refuse(command, rest, prefix, "unknown error", 1, streams);
    }
}

} // namespace tool
