/*
 * Turns the command line of `ostrel package` into a PackageOptions and holds the help text that
 * describes it. PackageOptions::parse reads the arguments once from left to right, filling its
 * string options through a table of pointers. Only after the last argument does it check that a
 * bundle and a format were given and that signing and notarizing suit that format, so the order of
 * options does not matter. Whatever it refuses ends in a UsageError, and for an unknown format
 * formatMeant may add a likely one to the message.
 */
#include "package/PackageOptions.h"

#include <map>
#include <vector>

#include "cli/NameSuggestion.h"
#include "cli/OptionWord.h"

namespace tool {

namespace {

const char* const seeHelp = "see 'ostrel package --help'";

/// The format that an unknown --format value likely means: a name of tar.gz that other tools
/// use (tgz), a file's extension, or a known name a letter or two off; "" for none.
std::string formatMeant(const std::string& format) {
    // Letter case and one leading dot are dropped first, so ".TGZ" becomes "tgz" and is answered
    // with tar.gz. The lowering is done by hand on A to Z, which keeps it independent of the
    // locale.
    std::string name;
    for (const char c : format) {
        name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (!name.empty() && name[0] == '.') {
        name.erase(0, 1);
    }
    // These names must match exactly and are tried before the spelling suggestion, since some,
    // such as "gz", are too far from "tar.gz" to count as a typing slip.
    for (const char* other : {"tgz", "tar", "gz", "gzip", "targz", "tar.gzip"}) {
        if (name == other) {
            return "tar.gz";
        }
    }
    return suggestName(name, {"zip", "tar.gz", "dmg"});
}

} // namespace

// The switch has no default, so a compiler can warn when a format is added to the enum and not
// here. The empty string after it is reached only for a value outside the enumerators.
std::string formatName(PackageFormat format) {
    switch (format) {
    case PackageFormat::Zip: return "zip";
    case PackageFormat::TarGz: return "tar.gz";
    case PackageFormat::DiskImage: return "dmg";
    }
    return "";
}

PackageOptions PackageOptions::parse(const Arguments& args) {
    PackageOptions options;
    std::string format;
    // Each option that takes a value maps to the string that receives it. --format goes to a local
    // string because it becomes an enum value only after the loop; the others point straight into
    // options, which must therefore stay in place while the loop runs.
    std::map<std::string, std::string*> single = {
        {"--format", &format},
        {"--dest", &options.dest},
        {"--notarize", &options.notarize},
        {"--sign", &options.sign},
    };
    bool hasBundle = false;
    for (Arguments::size_type i = 0; i != args.size(); ++i) {
        const OptionWord word = OptionWord::of(args[i]);
        const std::string& option = word.name;
        if (option == "--help" || option == "-h") {
            // Help is returned in a fresh object, so nothing parsed before it is carried along.
            // Arguments after --help are not looked at, while a wrong one before it has already
            // thrown.
            PackageOptions help;
            help.help = true;
            return help;
        }
        if (option == "--force") {
            word.requireNoValue();
            options.force = true;
            continue;
        }
        if (single.count(option)) {
            const std::string value = word.valueFrom(args, i, seeHelp);
            // An empty string means "not given" in the fields and in the test for a repeated
            // option below, so an empty value cannot be let in as a value.
            if (value.empty()) {
                throw UsageError(option + " must not be empty: give a value or leave it out");
            }
            // A string already filled shows that the option came before: "--format zip
            // --format=dmg" stops here instead of letting the last one win.
            if (!single[option]->empty()) {
                throw UsageError(option + " given twice: give it once");
            }
            *single[option] = value;
            continue;
        }
        // Known options have been dealt with by now, so what still begins with '-' is refused, a
        // lone "-" included. A bundle with such a name can be given as ./-NAME.app.
        if (!option.empty() && option[0] == '-') {
            throw UsageError(unknownOption(
                option, {"--dest", "--force", "--format", "--help", "--notarize", "--sign"},
                seeHelp));
        }
        if (hasBundle) {
            throw UsageError("one bundle at a time: '" + args[i] + "' follows '" + options.bundle +
                             "'");
        }
        // The argument is stored whole, not as the name that OptionWord took from it.
        options.bundle = args[i];
        hasBundle = true;
    }
    // An empty argument sets hasBundle too, so the text itself is tested as well: ostrel package
    // "" is reported as a missing bundle.
    if (!hasBundle || options.bundle.empty()) {
        throw UsageError("missing BUNDLE: the NAME.app to package (" + std::string(seeHelp) + ")");
    }
    if (format.empty()) {
        throw UsageError("missing --format zip|tar.gz|dmg");
    }
    const std::map<std::string, PackageFormat> formats = {{"zip", PackageFormat::Zip},
                                                          {"tar.gz", PackageFormat::TarGz},
                                                          {"dmg", PackageFormat::DiskImage}};
    // The lookup is exact: "ZIP" is refused, with zip offered in the message, not silently
    // accepted.
    const auto known = formats.find(format);
    if (known == formats.end()) {
        const std::string meant = formatMeant(format);
        throw UsageError("--format '" + format + "' must be zip, tar.gz or dmg" +
                         (meant.empty() ? std::string() : ": did you mean " + meant + "?"));
    }
    // From here on the format is one the user named; the struct's Zip default never stands in for
    // a missing --format.
    options.format = known->second;
    if (!options.sign.empty() && options.format != PackageFormat::DiskImage) {
        throw UsageError("--sign signs a disk image (--format dmg): a " + format +
                         " archive holds the bundle as ostrel bundle --sign signed it; leave "
                         "--sign out");
    }
    // Only a disk image is held to this. A zip or tar.gz with --notarize passes without --sign,
    // which the check above forbids for archives.
    if (!options.notarize.empty() && options.format == PackageFormat::DiskImage &&
        options.sign.empty()) {
        throw UsageError("--notarize of a disk image needs --sign IDENTITY, the Developer ID "
                         "Application that signed the bundle: the image is signed before it is "
                         "submitted");
    }
    return options;
}

// The option names stand here, in the table in parse and in its list for unknown options, so a new
// option has to be added in each place. The raw string is kept exactly as typed, line breaks and
// alignment included, and would end at the first closing parenthesis followed by a double quote.
std::string packageHelp() {
    return R"(usage: ostrel package BUNDLE --format zip|tar.gz|dmg [--dest DIR] [--force]
           [--sign IDENTITY] [--notarize PROFILE]

Packages NAME.app for download as DIR/NAME.zip, DIR/NAME.tar.gz or DIR/NAME.dmg, with NAME.app
as the archive's top entry and its symbolic links and executable modes kept. The package is
written beside its destination and renamed into place at the end: an error leaves nothing
behind. Progress goes to standard error, the package's path to standard output.

  --format zip|tar.gz|dmg  zip (as ditto -c -k --keepParent makes it, what notarytool takes),
                     tar.gz, or a compressed disk image with NAME.app and a link to
                     /Applications (macOS: hdiutil)
  --dest DIR         the directory that receives the package, made when missing (default:
                     the directory that holds the bundle)
  --force            replace an existing package
  --sign IDENTITY    macOS, --format dmg: sign the disk image with codesign as IDENTITY (the
                     Developer ID Application that signed the bundle; - signs ad hoc), with a
                     secure timestamp, once hdiutil has made it, and verify it; required with
                     --notarize, so that the image notarized and stapled is a signed one
  --notarize PROFILE macOS: submit the package to Apple's notary service with xcrun notarytool
                     and the keychain profile PROFILE (made with 'xcrun notarytool
                     store-credentials'), wait for the result and staple the ticket with xcrun
                     stapler: to the disk image, or to NAME.app itself before it is archived
                     (for zip and tar.gz a zip is submitted). A rejection prints notarytool's
                     log. The bundle must be signed (ostrel bundle --sign), and a disk
                     image too (--sign)

Every option's value may also follow it as --option=value, and @FILE stands for the
arguments that FILE holds (see 'ostrel help').

Exit status: 0 packaged, 1 a step failed or the notarization was rejected, 2 wrong usage.
)";
}

} // namespace tool
