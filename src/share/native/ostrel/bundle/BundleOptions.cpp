/*
 * Turns the words of the command line into a BundleOptions whose values fit together, or throws a
 * UsageError that says what to change. parse works in two passes: a loop stores each value through
 * tables that map option names to their destinations, then checks run over the complete set. Rules
 * that involve several options therefore do not depend on the order they were typed in. Defaults
 * that derive from other options, such as the identifier, are filled in last, from values that
 * have passed the checks.
 */
#include "bundle/BundleOptions.h"

#include <algorithm>
#include <map>

#include "AppLauncher.h"
#include "bundle/BundleIcon.h"
#include "bundle/InfoPlistKeys.h"
#include "cli/OptionWord.h"
#include "cli/Quoted.h"
#include "cli/Utf8.h"

namespace tool {

namespace {

const char* const seeHelp = "see 'ostrel bundle --help'";

// Spelled out as ASCII ranges, so the locale has no say and the bytes of a non-ASCII UTF-8
// character are refused.
bool isPlainNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

/// Period-separated parts, none empty, each of A-Za-z0-9-.
bool isIdentifier(const std::string& text) {
    // Besides refusing an empty first or last part, this is what lets the loop look at text[i -
    // 1]: a period can only be met at index 1 or later.
    if (text.empty() || text.front() == '.' || text.back() == '.') {
        return false;
    }
    for (std::string::size_type i = 0; i != text.size(); ++i) {
        // A period is judged by the character before it, anything else by itself:
        // com.example.Hello passes, a..b fails at its second period.
        if (text[i] == '.' ? text[i - 1] == '.' : !isPlainNameCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

/// One to three period-separated integers.
bool isVersion(const std::string& text) {
    int parts = 1;
    bool digitSeen = false;
    for (char c : text) {
        if (c == '.') {
            if (!digitSeen || ++parts > 3) {
                return false;
            }
            digitSeen = false;
        } else if (c >= '0' && c <= '9') {
            digitSeen = true;
        } else {
            return false;
        }
    }
    return digitSeen;
}

bool hasControlCharacter(const std::string& text) {
    for (char c : text) {
        // The cast matters where char is signed: the bytes of non-ASCII characters would be
        // negative there, hence below 0x20, and a name such as Café would be refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The length is compared first, as the subtraction would wrap round for a text shorter than
    // end.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// The form of the --icon values: PNGs, as many as an icon has sizes at most, or one .icns.
void checkIcons(const std::vector<std::string>& icons) {
    // Counts a lone .icns file as well, which does no harm: it is then the only file, far from the
    // limit.
    std::size_t pngs = 0;
    for (const std::string& icon : icons) {
        // The suffix is matched on a lower-case copy, so Icon.PNG is accepted, while the messages
        // show the value as it was typed.
        std::string lower = icon;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        if (icon.empty()) {
            throw UsageError("--icon must not be empty: give a value or leave it out");
        }
        // Looks at the number of values, not at what came before, so the .icns file is refused in
        // any position, and two .icns files are refused as well.
        if (endsWith(lower, ".icns") && icons.size() > 1) {
            throw UsageError("--icon '" + icon +
                             "' cannot be given with other --icon files: an .icns file holds "
                             "every size of the icon");
        }
        if (!endsWith(lower, ".png") && !endsWith(lower, ".icns")) {
            throw UsageError("--icon '" + icon +
                             "' must be a .png file (square, 16x16 pixels or more) or an .icns "
                             "file");
        }
        ++pngs;
    }
    if (pngs > BundleIcon::maximumPngs) {
        throw UsageError("--icon is given " + std::to_string(pngs) + " times: an icon has " +
                         std::to_string(BundleIcon::maximumPngs) +
                         " sizes (16 to 1024 pixels), give one PNG for each at most");
    }
}

} // namespace

// Works byte by byte, and the result satisfies isIdentifier for any name: "My App" gives
// app.ostrel.My-App, "A..B" gives app.ostrel.A.-B, and a two-byte character gives two hyphens.
// Different names can meet in one identifier, as "My App" and "My-App" do; --identifier tells them
// apart.
std::string defaultIdentifier(const std::string& name) {
    std::string identifier = "app.ostrel.";
    for (char c : name) {
        // A period that would leave an empty part becomes '-' as well.
        const bool emptyPart = c == '.' && identifier.back() == '.';
        identifier += (isPlainNameCharacter(c) || c == '.') && !emptyPart ? c : '-';
    }
    // A period at the end would leave an empty last part: "App." becomes app.ostrel.App-. For an
    // empty name it is the prefix's own period that is replaced.
    if (identifier.back() == '.') {
        identifier.back() = '-';
    }
    return identifier;
}

BundleOptions BundleOptions::parse(const Arguments& args) {
    BundleOptions options;
    // Both durations stay text until the loop is over, because the numeric fields hold defaults
    // that must survive when the option is absent.
    std::string trainingTimeout;
    std::string trainingDuration;
    // The flag table can only set a bool to true. The two negative options therefore land in
    // locals, and the positive fields are set from them after the loop.
    bool noVerify = false;
    bool noCache = false;
    // Options that take one value, with the string each one fills. A row here is enough for the
    // loop to accept the option, refuse it when empty or repeated, and list it among the known
    // names. The pointers lead into options and the locals above, so the tables are good only
    // within this call.
    std::map<std::string, std::string*> single = {
        {"--name", &options.name},
        {"--dest", &options.dest},
        {"--main-class", &options.mainClass},
        {"--main-jar", &options.mainJar},
        {"--main-module", &options.mainModule},
        {"--runtime", &options.runtime},
        {"--identifier", &options.identifier},
        {"--version", &options.version},
        {"--splash", &options.splash},
        {"--launcher", &options.launcher},
        {"--sign", &options.sign},
        {"--entitlements", &options.entitlements},
        {"--training-timeout", &trainingTimeout},
        {"--info-plist", &options.infoPlist},
        {"--category", &options.category},
        {"--copyright", &options.copyright},
        {"--training-duration", &trainingDuration},
    };
    // Collected as text and parsed after the loop, since the field in options holds parsed
    // document types, not strings.
    std::vector<std::string> documentTypes;
    // Options that may be repeated; values are appended in the order given. An empty value gets
    // through the loop here, because an empty --arg is a legitimate argument. --icon and
    // --java-option refuse it in checks of their own.
    std::map<std::string, std::vector<std::string>*> repeated = {
        {"--input", &options.inputs},
        {"--module-path", &options.modulePath},
        {"--java-option", &options.javaOptions},
        {"--arg", &options.arguments},
        {"--training-arg", &options.trainingArguments},
        {"--document-type", &documentTypes},
        {"--url-scheme", &options.urlSchemes},
        {"--icon", &options.icons},
    };
    std::map<std::string, bool*> flags = {
        {"--link-runtime", &options.linkRuntime},
        {"--force", &options.force},
        {"--startup-cache", &options.startupCache},
        {"--no-verify", &noVerify},
        {"--compress", &options.compress},
        {"--no-cache", &noCache},
        {"--verbose", &options.verbose},
    };
    // Serves twice: the loop finds repeated options with it, and the training checks below ask it
    // whether an option was typed at all, which a default value could not tell them. Looking up an
    // absent option yields false.
    std::map<std::string, bool> given;
    std::vector<std::string> addModules;

    for (Arguments::size_type i = 0; i != args.size(); ++i) {
        const OptionWord word = OptionWord::of(args[i]);
        const std::string& option = word.name;
        // Help ends the parsing at once with a fresh object, so no required option is missed and
        // earlier values are dropped. Words before it have already been checked: an unknown option
        // ahead of --help is still an error.
        if (option == "--help" || option == "-h") {
            BundleOptions help;
            help.help = true;
            return help;
        }
        // Repeating a flag is harmless, unlike repeating an option with a single value: it only
        // sets true again.
        if (flags.count(option)) {
            word.requireNoValue();
            *flags[option] = true;
            continue;
        }
        // --add-modules stands in neither table because its value is split at commas before it is
        // stored.
        const bool known = single.count(option) || repeated.count(option) ||
                           option == "--add-modules";
        if (!known) {
            // Built from the tables, so the names offered for an unknown option cannot drift from
            // those the loop accepts. Only the two options handled outside the tables are written
            // out.
            std::vector<std::string> names = {"--add-modules", "--help"};
            for (const auto& entry : single) {
                names.push_back(entry.first);
            }
            for (const auto& entry : repeated) {
                names.push_back(entry.first);
            }
            for (const auto& entry : flags) {
                names.push_back(entry.first);
            }
            throw UsageError(unknownOption(option, names, seeHelp));
        }
        const std::string value = word.valueFrom(args, i, seeHelp);
        // Every value may end up in the configuration, one value a line.
        if (value.find_first_of("\r\n") != std::string::npos) {
            throw UsageError(option + " must not contain a line break: give each value as an "
                                      "option of its own");
        }
        // A std::string can carry a NUL, but system interfaces take C strings and would end a path
        // or an argument there.
        if (value.find('\0') != std::string::npos) {
            throw UsageError(option + " must not contain a NUL byte");
        }
        if (single.count(option)) {
            // Empty, it would stand for the option's absence: an unset variable in a script
            // would leave a bundle unsigned or take another runtime, without a word.
            if (value.empty()) {
                throw UsageError(option + " must not be empty: give a value or leave it out");
            }
            // A second value is an error rather than the winner, so --name A --name B cannot
            // silently build B.
            if (given[option]) {
                throw UsageError(option + " given twice: give it once");
            }
            given[option] = true;
            *single[option] = value;
        } else if (repeated.count(option)) {
            repeated[option]->push_back(value);
        } else {
            // Splits at commas: for a,b the first round takes a and moves start to 2, the second
            // finds no comma, takes the rest and ends. The count passed to substr is then far too
            // large, which substr cuts to what is left. An empty value, a,,b and a trailing comma
            // all produce an empty module and are refused. Further --add-modules options append to
            // the same list.
            std::string::size_type start = 0;
            for (;;) {
                const std::string::size_type comma = value.find(',', start);
                const std::string module = value.substr(start, comma - start);
                if (module.empty()) {
                    throw UsageError("--add-modules '" + value +
                                     "' has an empty module name: give M[,M...]");
                }
                options.addModules.push_back(module);
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        }
    }

    // From here on the whole command line is known. The loop lets no empty single value through,
    // so an empty field means that the option was not given. The name comes first because later
    // messages print it.
    if (options.name.empty()) {
        throw UsageError("missing --name NAME: the application's name, as in NAME.app");
    }
    // front() relies on the check above having refused an empty name. The rule about the leading
    // period also rules out "." and "..", which are directories and not names.
    if (options.name.find('/') != std::string::npos || options.name.front() == '.' ||
        hasControlCharacter(options.name)) {
        throw UsageError("--name " + quoted(options.name) +
                         " must be a plain file name: no '/', no control character, no '.' at "
                         "its start");
    }
    if (!isUtf8(options.name)) {
        throw UsageError("--name must be UTF-8 text: Info.plist holds it");
    }
    // Counts bytes, not characters, as file systems with this limit do: an accented letter in
    // UTF-8 takes two or more. The staging name adds 14 bytes and the digits of the process ID to
    // NAME, and all of it has to fit in 255.
    if (options.name.size() > longestName) {
        throw UsageError("--name is " + std::to_string(options.name.size()) +
                         " bytes long: at most " + std::to_string(longestName) +
                         ", so that the directory the bundle is built in, .NAME.app.partial-"
                         "PID, fits in a file name of 255 bytes");
    }
    // The launcher's path functions take a backslash for a separator too: the launcher would
    // look for its bundle elsewhere.
    if (options.name.find('\\') != std::string::npos) {
        throw UsageError("--name '" + options.name +
                         "' must not contain '\\': the launcher's path functions take it for a "
                         "separator and would not find the bundle");
    }
    // The launcher puts the bundle's path into these lists, and expands its macros in it.
    if (options.name.find(':') != std::string::npos) {
        throw UsageError("--name '" + options.name +
                         "' must not contain ':': it separates the entries of the class path "
                         "and the library search path, which hold the bundle's path");
    }
    // The macros are asked of the launcher's own class instead of being listed again, so the two
    // cannot disagree about what gets expanded.
    for (const auto& macro : AppLauncher(options.name, {}).getMacros()) {
        if (options.name.find(macro.first) != std::string::npos) {
            throw UsageError("--name '" + options.name + "' must not contain " + macro.first +
                             ": the launcher expands it in the bundle's path");
        }
    }
    if (options.dest.empty()) {
        throw UsageError("missing --dest DIR: the directory that receives " + options.name +
                         ".app");
    }
    // At least one starting point is required here, and the three pair checks that follow leave
    // exactly one. Later steps can thus pick the kind of start by looking at which field is
    // filled.
    if (options.mainClass.empty() && options.mainJar.empty() && options.mainModule.empty()) {
        throw UsageError("missing --main-class, --main-jar or --main-module: nothing to start");
    }
    if (!options.mainJar.empty() && !options.mainClass.empty()) {
        throw UsageError("--main-class cannot be used with --main-jar: the jar's manifest names "
                         "the main class (or put the jar on the class path with --input)");
    }
    if (!options.mainModule.empty() && !options.mainClass.empty()) {
        throw UsageError("--main-class cannot be used with --main-module: give --main-module " +
                         options.mainModule + "/" + options.mainClass);
    }
    if (!options.mainModule.empty() && !options.mainJar.empty()) {
        throw UsageError("--main-jar cannot be used with --main-module: put the jar on the "
                         "module path with --module-path");
    }
    // Only an identifier that was typed is checked. The derived one is filled in at the end and
    // has the right form by construction.
    if (!options.identifier.empty() && !isIdentifier(options.identifier)) {
        throw UsageError("--identifier '" + options.identifier +
                         "' must be period-separated parts of A-Z a-z 0-9 and '-', for example "
                         "com.example.Hello");
    }
    // Runs without asking whether --version was given, so the default passes through the same rule
    // and an empty version cannot get beyond this point.
    if (!isVersion(options.version)) {
        throw UsageError("--version '" + options.version +
                         "' must be one to three period-separated integers, for example 1.2.3");
    }
    checkIcons(options.icons);
    // Parsed before checkInfoPlistKeys is called, so that it sees the document types.
    // options.identifier is still empty at that call unless --identifier was given.
    for (const std::string& value : documentTypes) {
        options.documentTypes.push_back(parseDocumentType(value));
    }
    checkInfoPlistKeys(options);
    // Entitlements are applied by signing alone; without this check they would be dropped without
    // a word.
    if (!options.entitlements.empty() && options.sign.empty()) {
        throw UsageError("--entitlements needs --sign IDENTITY");
    }
    // The options refused with --link-runtime, here and further down, all act on a runtime of the
    // bundle's own: signing it, choosing its modules, compressing or caching it, or making a
    // start-up cache for it. A new option of that kind needs the same check.
    if (options.linkRuntime && !options.sign.empty()) {
        throw UsageError("--sign cannot be used with --link-runtime: a signed bundle holds its "
                         "runtime");
    }
    if (options.linkRuntime && !options.addModules.empty()) {
        throw UsageError("--add-modules cannot be used with --link-runtime: a linked runtime "
                         "has all of the JDK's modules");
    }
    options.verify = !noVerify;
    options.cache = !noCache;
    // When both options are given the message names --compress; --no-cache is reported on the next
    // try.
    if (options.linkRuntime && (options.compress || noCache)) {
        throw UsageError(std::string(options.compress ? "--compress" : "--no-cache") +
                         " cannot be used with --link-runtime: the JDK is linked as it is");
    }
    // A JVM option that has a value must be written as one word:
    // --add-opens=java.base/java.lang=ALL-UNNAMED passes, while the same split over two
    // --java-option values is refused at the second.
    for (const std::string& option : options.javaOptions) {
        // The launcher passes each value on as one argument before the main class: anything
        // else than an option is taken for the class to start.
        if (option.empty() || option[0] != '-') {
            throw UsageError("--java-option '" + option +
                             "' is not a JVM option: each value is one option that begins with "
                             "'-', such as -Xmx512m or -Dkey=value");
        }
    }
    // Training arguments are recognised by the list having an element, so even an empty
    // --training-arg counts as given. The message names the first of the three options that
    // applies, in the order tested.
    if (!options.startupCache && (!options.trainingArguments.empty() ||
                                  given["--training-timeout"] || given["--training-duration"])) {
        throw UsageError(std::string(!options.trainingArguments.empty() ? "--training-arg"
                                     : given["--training-timeout"]      ? "--training-timeout"
                                                                        : "--training-duration") +
                         " needs --startup-cache");
    }
    // The limit of six characters keeps std::stoi within an int, as 999999 is the most it can see.
    // Text that is not a number becomes 0 and fails the range test with the same message: 86400 is
    // accepted, 86401 and 1e3 are refused, and so is 0000060 for its seven characters.
    const auto seconds = [](const std::string& option, const std::string& value) {
        const bool digits = !value.empty() && value.size() <= 6 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        const int number = digits ? std::stoi(value) : 0;
        if (number < 1 || number > 86400) {
            throw UsageError(option + " '" + value +
                             "' must be a number of seconds from 1 to 86400");
        }
        return number;
    };
    // The conversion happens only for an option that was given, since the empty text of an absent
    // one would be refused.
    if (given["--training-timeout"]) {
        options.trainingTimeout = seconds("--training-timeout", trainingTimeout);
    }
    // Has to follow the timeout, because it is compared with the value that will apply, typed or
    // default: with the default of 120, a duration of 119 is accepted and 120 is refused. The
    // lower bound of 1 matters too: the bundle command takes a duration above 0 to mean that one
    // was asked for.
    if (given["--training-duration"]) {
        options.trainingDuration = seconds("--training-duration", trainingDuration);
        if (options.trainingDuration >= options.trainingTimeout) {
            throw UsageError("--training-duration " + trainingDuration +
                             " must be shorter than --training-timeout (" +
                             std::to_string(options.trainingTimeout) +
                             " s), after which the training run is killed: the runtime writes "
                             "its cache after the run is ended");
        }
    }
    if (options.startupCache && options.linkRuntime) {
        throw UsageError("--startup-cache cannot be used with --link-runtime: the cache is made "
                         "for the bundle's own runtime");
    }
    // Comes after the checks, so the identifier is derived from a name that has passed them all.
    // The same name gives the same identifier on each run.
    if (options.identifier.empty()) {
        options.identifier = defaultIdentifier(options.name);
    }
    return options;
}

// This text is written by hand: an option added to the tables in parse also needs its lines here,
// in the usage and in its section. Defaults and limits, such as 120 seconds, 4096 pixels or 7
// PNGs, are repeated as plain text and must be changed along with the values in the code. The
// literal begins right after the opening parenthesis, so the output has no blank first line, and a
// closing parenthesis directly followed by a double quote would end it early.
std::string bundleHelp() {
    return R"(usage: ostrel bundle --name NAME --dest DIR
           (--main-class CLASS | --main-jar JAR | --main-module MOD[/CLASS])
           [--input FILE_OR_DIR]... [--module-path FILE_OR_DIR]... [--java-option OPT]...
           [--arg ARG]... [--runtime JAVA_HOME] [--add-modules M[,M...]] [--link-runtime]
           [--compress] [--no-cache] [--identifier ID] [--version X[.Y[.Z]]]
           [--icon FILE.png|FILE.icns]... [--splash FILE]
           [--info-plist FILE] [--document-type NAME:EXT[,EXT...][:ROLE]]...
           [--url-scheme SCHEME]... [--category UTI] [--copyright TEXT]
           [--launcher FILE] [--sign IDENTITY [--entitlements FILE]] [--force] [--no-verify]
           [--verbose] [--startup-cache [--training-arg ARG]... [--training-timeout SECONDS]
                            [--training-duration SECONDS]]

Assembles DIR/NAME.app: the launcher as Contents/MacOS/NAME, Contents/Info.plist,
Contents/PkgInfo, the configuration Contents/app/NAME.cfg with the application's files beside
it, and a Java runtime in Contents/runtime/Contents/Home. The bundle is built beside DIR/NAME.app,
checked, and renamed into place at the end: an error or an interrupt leaves nothing behind.
Progress goes to standard error, the bundle's path to standard output.

Application:
  --name NAME            the application's name: NAME.app, Contents/MacOS/NAME, NAME.cfg
  --dest DIR             the directory that receives NAME.app, made when missing
  --main-class CLASS     the main class, found on the class path
  --main-jar JAR         the main jar, started with -jar; its manifest names the main class.
                         With it, --input files are copied beside it for the manifest's
                         Class-Path and are not put on the class path
  --main-module MOD[/CLASS]  the main module (on --module-path), and its main class unless
                         the module names one
  --input FILE_OR_DIR    a jar or class directory, copied into Contents/app and put on the
                         class path; a directory of jars (no classes at its top) puts each of
                         its jars on the class path, in name order
  --module-path FILE_OR_DIR  a modular jar or a directory of modules, copied into Contents/app;
                         all of them make one module path
  --java-option OPT      one JVM option, for example -Xmx512m or -Dkey=value; $APPDIR is the
                         bundle's Contents/app
  --arg ARG              one default argument, used when the application gets none
  --splash FILE          a splash screen image, copied into Contents/app

Runtime:
  --runtime JAVA_HOME    the JDK to take the runtime from; default JAVA_HOME, else the JDK of
                         javac on PATH (macOS: else /usr/libexec/java_home). A runtime without
                         bin/jlink is copied as it is
  --add-modules M[,M...] modules to add to those found in the application's class files
                         (the classes they use, name, and the services and tools they use);
                         each must be one of the runtime's modules
  --link-runtime         no copy: link to the installed JDK. Quick, for
                         development; the bundle then runs only where that JDK is
  --compress             jlink compresses the runtime's classes (ZIP): a sixth smaller, and
                         each class that the class-data archive does not hold is decompressed
                         as it loads
  --no-cache             link the runtime with jlink even when the user's cache holds one
                         made of the same JDK, modules and options, and keep none there
                         (ostrel clean empties the cache)

Bundle:
  --identifier ID        CFBundleIdentifier (default app.ostrel.NAME)
  --version X[.Y[.Z]]    the version in Info.plist and the configuration (default 1.0)
  --icon FILE.png|FILE.icns  the icon, as Contents/Resources/NAME.icns: square PNGs of 16 to
                         4096 pixels (1024x1024 for the sharpest icon; up to 7, of different
                         sizes), each size from 16 to 1024 pixels scaled down from the nearest
                         larger one, or one .icns file, copied as it is
  --launcher FILE        the launcher executable (default: ostrel-launcher beside ostrel)
  --sign IDENTITY        macOS: sign the native code of the runtime and the application, the
                         launcher and the bundle with codesign, hardened runtime and a
                         secure timestamp
  --entitlements FILE    the launcher's and bundle's entitlements (default: what the JVM needs,
                         allow-jit and allow-unsigned-executable-memory)
  --force                replace an existing NAME.app
  --no-verify            do not check that the bundle starts. By default, before anything is
                         copied or linked, the inputs' main class, jar or module must be there
                         and no class file newer than the JDK's release; before the start-up
                         cache and signing, the runtime complete (classes that neither the
                         application nor the runtime holds are warned about), and then one
                         start of the bundle's launcher with the JVM's --dry-run must load the
                         main class (skipped when the launcher or runtime is for another
                         machine). A failure ends the run with status 1:
                         "the bundle would not start: REASON"
  --verbose              progress names every module the runtime gets and why, and every
                         package of classes that neither the application nor the runtime holds

Info.plist:
  --info-plist FILE      a property list (XML or binary) whose top-level keys are merged into
                         the generated ones, its values winning; CFBundleExecutable,
                         CFBundlePackageType and CFBundleIdentifier must agree with the bundle's
  --document-type NAME:EXT[,EXT...][:ROLE]  a kind of document the application opens
                         (CFBundleDocumentTypes), ROLE Editor (the default) or Viewer. Extensions
                         that macOS has no type for get the application's own, IDENTIFIER.EXT
                         (UTExportedTypeDeclarations), and the application owns them
  --url-scheme SCHEME    links SCHEME:... open the application (CFBundleURLTypes)
  --category UTI         LSApplicationCategoryType, for example
                         public.app-category.developer-tools
  --copyright TEXT       NSHumanReadableCopyright, which the About window shows

Start-up cache:
  --startup-cache        run the application once (a training run, before signing) and keep
                         what the runtime learns as a cache that later starts load:
                         Contents/app/NAME.aot (runtime release 25 and later) or NAME.jsa
                         (20-24), with Contents/app/NAME.aot.sha256 (.jsa.sha256), the
                         SHA-256 of the runtime's release file and of every jar and class it
                         was made from. The application sees -Dostrel.training=true and may
                         exit early. A training run that fails, exits non-zero, times out or
                         writes no cache fails the bundle, with its output, and so does a cache
                         that a start after a move of the bundle cannot use
  --training-arg ARG     one argument of the training run
  --training-timeout SECONDS  the training run is killed after this (default 120)
  --training-duration SECONDS  end the training run with SIGTERM after this, as a user quits
                         an application that never exits on its own (a desktop one); it counts
                         when the runtime wrote the cache. Runtime release 25 and later

Every option's value may also follow it as --option=value, and @FILE stands for the
arguments that FILE holds (see 'ostrel help').

Exit status: 0 built, 1 a step failed, 2 wrong usage.
)";
}

} // namespace tool
