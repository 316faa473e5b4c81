/*
 * Turns the words after `ostrel doctor` into one run of Doctor and one printed result. The words
 * are read left to right and wrong ones end in a UsageError, so the bundle is examined only after
 * the whole command line has been accepted. The resulting Diagnosis goes either to standard output
 * as JSON or to standard error as a report, and whether it holds an error decides the exit status.
 * The report passes paths, arguments and messages through an escaping step, since they may hold
 * control bytes.
 */
#include "doctor/DoctorCommand.h"

#include <ostream>
#include <sstream>

#include "cli/OptionWord.h"
#include "doctor/Diagnosis.h"
#include "doctor/Doctor.h"

namespace tool {

namespace {

// The options named here are also parsed in doctor() and listed there for unknownOption; a new one
// belongs in all three places.
const char* const helpText =
    "usage: ostrel doctor BUNDLE_OR_LAUNCHER [--json] [--check-jvm] [--verbose] [-- ARG...]\n"
    "\n"
    "Says why a bundle will not start, before anybody opens it: examines NAME.app (or the\n"
    "launcher in it, or a link to either) exactly as the launcher would start it with ARG...,\n"
    "changes nothing in it and never starts the application.\n"
    "\n"
    "  --json       print one JSON object on standard output instead of the report, and\n"
    "               {\"error\": \"...\"} when there is nothing it can examine\n"
    "  --check-jvm  also run the bundle's own bin/java with the JVM command line and\n"
    "               --dry-run, which loads the main class without running it\n"
    "  --verbose    also list the notes (what each value expands to, the runtime and\n"
    "               library chosen, each package of missing classes, what was not looked\n"
    "               at), which the JSON object always has\n"
    "\n"
    "Exit status: 0 no error found, 1 at least one error, 2 wrong usage or not a bundle.\n";

/// One line of a text that a terminal would otherwise act on: control bytes made visible.
std::string visible(const std::string& text) {
    // A backslash in the text stays single, so the result is for reading and cannot be turned back
    // into the original bytes.
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and count as below 0x20; the
        // cast lets UTF-8 text through unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            // Other control bytes become two hex digits: ESC, 0x1B, gives digits[1] and
            // digits[11], so \x1b.
            out += c == '\r'   ? std::string("\\r")
                   : c == '\t' ? std::string("\\t")
                   : c == '\n' ? std::string("\\n")
                               : std::string("\\x") + digits[u >> 4] + digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

void writeReport(const Diagnosis& d, bool verbose, std::ostream& stream) {
    // Standard error writes each insertion at once: the report goes out in pieces of some
    // kilobytes, whatever the number of findings.
    std::ostringstream out;
    // Emptying the buffer also sets tellp() back to 0, which the size test in the findings loop
    // relies on.
    const auto spill = [&] {
        stream << out.str();
        out.str(std::string());
    };
    // runtimeDir and jvmLibrary are optional: reportRuntime sets the first, and the second only
    // when the launcher would find a library.
    out << "launcher:     " << visible(d.launcher) << "\n"
        << "bundle root:  " << visible(d.bundleRoot) << "\n"
        << "config:       " << visible(d.config) << "\n"
        << "runtime:      " << (d.runtimeDir ? visible(*d.runtimeDir) : "(not known)") << "\n"
        << "JVM library:  " << (d.jvmLibrary ? visible(*d.jvmLibrary) : "(none found)") << "\n";
    if (d.libraryPathValue) {
        out << d.libraryPathName << "=" << visible(*d.libraryPathValue) << "\n";
    }
    if (!d.jvmArgs.empty()) {
        out << "JVM arguments:\n";
        for (std::size_t i = 0; i != d.jvmArgs.size(); ++i) {
            out << "  [" << i << "] " << visible(d.jvmArgs[i]) << "\n";
        }
    }
    out << "\n";
    bool shown = false;
    for (const Finding& f : d.findings) {
        if (f.severity == Severity::Note && !verbose) {
            continue;
        }
        shown = true;
        // Tested between findings only, so a piece may exceed 65536 bytes by the length of one
        // finding, or by a long list of JVM arguments before the first.
        if (out.tellp() > 1 << 16) {
            spill();
        }
        if (f.line) {
            out << visible(d.config) << ":" << *f.line << ": ";
        }
        // Output quoted from another program keeps its lines, indented under the finding.
        std::string::size_type begin = 0;
        // For "a\nb" the first pass prints "a" after the severity and sets begin to 2; the second
        // finds no newline, and substr cuts the oversized count to the rest, "b".
        for (;;) {
            const std::string::size_type end = f.message.find('\n', begin);
            const std::string line = f.message.substr(begin, end - begin);
            out << (begin == 0 ? std::string(severityName(f.severity)) + ": " : "    ")
                << visible(line) << "\n";
            if (end == std::string::npos) {
                break;
            }
            begin = end + 1;
        }
    }
    // Counted over the whole diagnosis, so notes skipped in the loop still appear in the total, as
    // in "1 error, 0 warnings; --verbose shows 3 notes".
    const std::size_t errors = d.count(Severity::Error);
    const std::size_t warnings = d.count(Severity::Warning);
    const std::size_t notes = d.count(Severity::Note);
    out << (shown ? "\n" : "") << errors << (errors == 1 ? " error, " : " errors, ") << warnings
        << (warnings == 1 ? " warning" : " warnings");
    if (notes != 0 && !verbose) {
        out << "; --verbose shows " << notes << (notes == 1 ? " note" : " notes");
    }
    out << "\n";
    spill();
}

} // namespace

int doctor(const Arguments& args, Streams& streams) {
    bool json = false;
    bool checkJvm = false;
    bool verbose = false;
    std::string path;
    bool hasPath = false;
    std::vector<std::string> launcherArgs;
    for (std::size_t i = 0; i != args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before any option, so what follows reaches the launcher untouched, even --json or
        // --help. A final -- gives an empty list.
        if (arg == "--") {
            launcherArgs.assign(args.begin() + i + 1, args.end());
            break;
        }
        const OptionWord word = OptionWord::of(arg);
        // Needs no bundle, but a wrong word before it has already thrown.
        if (word.name == "--help" || word.name == "-h") {
            streams.out << helpText;
            return 0;
        } else if (word.name == "--json" || word.name == "--check-jvm" ||
                   word.name == "--verbose") {
            // The conditional below yields one of the three flags itself, not a copy, so the
            // assignment sets it; repeating an option changes nothing.
            word.requireNoValue();
            (word.name == "--json" ? json : word.name == "--verbose" ? verbose : checkJvm) = true;
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError(unknownOption(word.name,
                                           {"--json", "--check-jvm", "--verbose", "--help"},
                                           "see 'ostrel doctor --help'"));
        } else if (hasPath) {
            throw UsageError("one bundle at a time: '" + arg + "' follows '" + path +
                             "'; put the launcher's arguments after --");
        } else {
            // An empty word also lands here, which is why hasPath, and not path.empty(), tells
            // whether a bundle was named.
            path = arg;
            hasPath = true;
        }
    }
    if (!hasPath) {
        throw UsageError("missing BUNDLE_OR_LAUNCHER: see 'ostrel doctor --help'");
    }
    // A UsageError from examine() leaves before either output has begun.
    const Diagnosis diagnosis = Doctor(path, launcherArgs).checkJvm(checkJvm).examine();
    if (json) {
        diagnosis.writeJson(streams.out);
    } else {
        writeReport(diagnosis, verbose, streams.err);
    }
    // Warnings and notes alone leave the status at 0.
    return diagnosis.hasError() ? 1 : 0;
}

} // namespace tool
