/*
 * Examines a bundle as its launcher would start it and gathers the results in one Diagnosis.
 * examine() drives the work: locate() turns the given path into the launcher's or throws
 * UsageError, checkBundle() looks at the launcher and Info.plist, then the configuration is
 * loaded, expanded and handed from one check to the next. The steps share the Diagnosis, and later
 * ones read what earlier ones put there (jvmLibrary, jvmArgs, libraryPathValue), so their order
 * matters. A configuration that cannot be read or expanded ends the examination early, with the
 * findings made so far.
 */
#include "doctor/Doctor.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "AppLauncher.h"
#include "BundleLayout.h"
#include "CfgFile.h"
#include "ErrorHandling.h"
#include "FileUtils.h"
#include "JvmLauncher.h"
#include "Log.h"
#include "SysInfo.h"
#include "checks/AppChecks.h"
#include "checks/MissingClasses.h"
#include "checks/NativeCode.h"
#include "checks/SelfContainment.h"
#include "cli/ByteSize.h"
#include "cli/Command.h"
#include "cli/Process.h"
#include "cli/Quoted.h"
#include "config/CfgVocabulary.h"
#include "doctor/CfgReport.h"
#include "doctor/InfoPlistReport.h"
#include "doctor/PlatformChecks.h"
#include "doctor/RuntimeReport.h"
#include "doctor/StartReport.h"
#include "doctor/StartupCacheReport.h"
#include "formats/BinaryHeader.h"
#include "formats/CodeSignature.h"
#include "formats/InfoPlist.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

typedef CfgFile::Id<CfgFile::SectionNameTag> SectionId;

/// The launcher's own error text, without the source position that what() adds.
std::string messageOf(const std::exception& e) {
    if (const OstrelErrorBase* own = dynamic_cast<const OstrelErrorBase*>(&e)) {
        return own->rawMessage();
    }
    return e.what();
}

/// While alive, the shared code's log statements go nowhere: the doctor reports for itself.
class QuietLogger {
public:
    // Remembers the appender before it puts nop in its place. The destructor's body puts it back
    // while nop is still alive, so the logger is not left with a dead one.
    QuietLogger() : previous(Logger::defaultLogger().currentAppender()) {
        Logger::defaultLogger().installAppender(nop);
    }
    ~QuietLogger() { Logger::defaultLogger().installAppender(previous); }
    QuietLogger(const QuietLogger&) = delete;
    QuietLogger& operator=(const QuietLogger&) = delete;

private:
    LogAppender& previous;
    NopLogAppender nop;
};

/// The path the launcher runs as, and the file in Contents/MacOS that was named or found.
struct Located {
    // Absolute, with one level of link followed; the bundle root is derived from it.
    std::string launcher;
    // Before links are followed: its name is what CFBundleExecutable has to match.
    std::string macosEntry;
};

// Takes a bundle directory or the launcher file itself. For a directory it first looks for the
// launcher in Contents/MacOS; both cases then go through the same tests, that the launcher lies in
// Contents/MacOS and is a regular file. UsageError says which test failed, so a returned Located
// has both paths set.
Located locate(const std::string& given) {
    std::error_code ec;
    const fs::file_status status = fs::status(given, ec);
    if (!fs::exists(status)) {
        // status() follows links, so a dangling one counts as missing; symlink_status() looks at
        // the link itself and tells the two cases apart.
        if (fs::is_symlink(fs::symlink_status(given, ec))) {
            throw UsageError("'" + given + "' is a link to nothing");
        }
        throw UsageError("'" + given + "' does not exist");
    }
    Located located;
    if (fs::is_directory(status)) {
        const std::string macos = FileUtils::combinePath(given, BundleLayout::macosDir);
        if (!fs::is_directory(macos, ec)) {
            throw UsageError("not a bundle: '" + given + "' has no Contents/MacOS directory");
        }
        const InfoPlistFile plist =
            InfoPlistFile::read(FileUtils::combinePath(given, BundleLayout::infoPlist));
        std::string stem = FileUtils::basename(FileUtils::removeTrailingSlash(given));
        if (FileUtils::suffix(stem) == ".app") {
            stem = FileUtils::replaceSuffix(stem, "");
        }
        // The name in Info.plist goes first, then the bundle's own: for Demo.app without a usable
        // CFBundleExecutable, Contents/MacOS/Demo. An empty name would give the directory itself.
        for (const std::string& name : {plist.bundleExecutable.value_or(""), stem}) {
            const std::string candidate = FileUtils::combinePath(macos, name);
            if (!name.empty() && fs::is_regular_file(candidate, ec)) {
                located.macosEntry = candidate;
                break;
            }
        }
        if (located.macosEntry.empty()) {
            throw UsageError("not a bundle: no launcher in '" + macos + "' (looked for " +
                             (plist.bundleExecutable && !plist.bundleExecutable->empty()
                                  ? "'" + *plist.bundleExecutable + "' and "
                                  : "") +
                             "'" + stem + "')");
        }
    } else {
        located.macosEntry = given;
    }
    // As the launcher finds its own path: one level of link followed, made absolute.
    std::vector<char> buffer(located.macosEntry.begin(), located.macosEntry.end());
    buffer.push_back('\0');
    try {
        located.launcher = FileUtils::toAbsolutePath(SysInfo::getRealPath(buffer));
    } catch (const std::exception& e) {
        throw UsageError(messageOf(e));
    }
    const std::string macosDir = FileUtils::dirname(located.launcher);
    const std::string macosName = FileUtils::basename(BundleLayout::macosDir);
    if (FileUtils::basename(macosDir) != macosName ||
        FileUtils::basename(FileUtils::dirname(macosDir)) != BundleLayout::contentsDir) {
        // Tells a link that leads out of Contents/MacOS from a file that lay in no bundle: the
        // entry's directory is called MacOS, but following the entry gave another path.
        if (located.launcher != FileUtils::toAbsolutePath(located.macosEntry) &&
            FileUtils::basename(FileUtils::dirname(located.macosEntry)) == macosName) {
            throw UsageError("not a bundle: '" + located.macosEntry + "' is a link to '" +
                             located.launcher +
                             "', and the launcher finds its bundle from "
                             "the path it runs as: make it a copy or a hard link");
        }
        throw UsageError("not a bundle: the launcher '" + located.launcher +
                         "' does not lie in NAME.app/Contents/MacOS");
    }
    if (fs::is_directory(located.launcher, ec)) {
        throw UsageError("not a bundle: '" + located.launcher + "' is a directory");
    }
    // A FIFO would stop the doctor at the first read of its header.
    if (!fs::is_regular_file(located.launcher, ec)) {
        throw UsageError("not a bundle: the launcher '" + located.launcher +
                         "' is not a regular file");
    }
    return located;
}

/// A FIFO, a device or a socket: opening one may wait for a writer, reading it may never end.
bool isSpecialFile(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

/// The runtime's home as its launcher library finds it: the library's real directory is lib
/// or lib/jli in it.
std::string runtimeHomeOf(const std::string& library) {
    std::error_code ec;
    // canonical() resolves links, so a runtime that is linked into place yields its real home.
    // /r/lib/jli/libjli.dylib gives /r/lib/jli, then /r/lib, then /r; /r/lib/libjli.so gives
    // /r/lib, then /r.
    fs::path dir = fs::canonical(library, ec).parent_path();
    // Callers get an empty home for a library that does not exist; runDryRun() tests for it.
    if (ec) {
        return std::string();
    }
    if (dir.filename() == "jli") {
        dir = dir.parent_path();
    }
    return dir.parent_path().string();
}

/// A check's problem as a finding, on the line of the value it concerns.
void addProblem(const checks::Problem& problem, const CfgReport& report, Diagnosis& d) {
    std::optional<std::int64_t> line;
    if (problem.property) {
        const SectionId* reader = cfg::readerSection(*problem.property);
        // The section that the check named, else the one the launcher reads the property from;
        // Application stands in for a property that is read nowhere.
        const SectionId section = problem.section ? *problem.section
                                  : reader        ? *reader
                                                  : SectionName::Application;
        // A problem with one value points at that value's line, one with the property as a whole
        // at the line of its last value. The finding has no line when the configuration holds no
        // such value, as for a property that is missing.
        line = problem.value ? report.lineOf(section, *problem.property, *problem.value)
                             : report.lastLineOf(section, *problem.property);
    }
    d.add(problem.level == checks::Level::Error ? Severity::Error : Severity::Warning,
          problem.message, line);
}

/// The checks without the JVM that ostrel bundle makes too: the main class, jar or module,
/// class files newer than the runtime, the runtime's JVM library, and the classes that neither
/// the application nor the runtime holds: a warning for each group, as ostrel bundle prints
/// them, and a note for each package of it.
void checkApplication(const CfgFile& cfg, const CfgReport& report, Diagnosis& d) {
    const std::string home = d.jvmLibrary ? runtimeHomeOf(*d.jvmLibrary) : std::string();
    checks::Application app = checks::Application::of(cfg, home);
    app.bundleRoot = d.bundleRoot;
    const checks::ApplicationFiles files = checks::ApplicationFiles::read(app);
    for (const std::vector<checks::Problem>& problems :
         {checks::checkRuntime(files.app), checks::checkClasses(files),
          checks::checkSelfContained(files)}) {
        for (const checks::Problem& problem : problems) {
            addProblem(problem, report, d);
        }
    }
    const checks::MissingClasses missing = checks::MissingClasses::of(files);
    const std::string notLooked =
        "not looked for classes that neither the application nor the runtime holds";
    // A gap in the search becomes a note: without it, an empty list of groups would read as
    // nothing missing.
    if (!missing.notLooked.empty()) {
        d.add(Severity::Note, notLooked + ": " + missing.notLooked);
    }
    for (const std::string& file : missing.unscanned) {
        d.add(Severity::Note, file + ": " + notLooked + " there");
    }
    for (const checks::MissingGroup& group : missing.groups) {
        d.add(Severity::Warning, checks::missingGroupLine(group));
        for (const std::string& line : checks::missingGroupDetails(group)) {
            d.add(Severity::Note, line);
        }
    }
}

/// The application's Mach-O files, as Apple's notary service and a Mac of each of the
/// launcher's architectures take them; nothing for a launcher that is no Mach-O file.
void checkNativeCode(Diagnosis& d) {
    std::ifstream in(d.launcher, std::ios::binary);
    const BinaryHeader launcher = readBinaryHeader(in);
    // An ELF launcher, for one, ends here: the rules below are Apple's.
    if (launcher.format != BinaryHeader::Format::MachO &&
        launcher.format != BinaryHeader::Format::UniversalMachO) {
        return;
    }
    const checks::NativeCodeScan scan =
        checks::findNativeCode(FileUtils::combinePath(d.bundleRoot, BundleLayout::appDir),
                               d.bundleRoot);
    // The launcher's signature is read from the stream that gave its header, so the stream has to
    // stay open up to here.
    for (const std::vector<checks::Problem>& problems :
         {scan.problems, checks::checkNativeArchitectures(scan.code, launcher),
          checks::checkNativeSignatures(scan.code, launcher, readCodeSignature(in, launcher))}) {
        for (const checks::Problem& problem : problems) {
            // A warning whatever level the check gave, unlike in addProblem(), and without a line,
            // as the problem lies in a file and not in the configuration.
            d.add(Severity::Warning, problem.message);
        }
    }
}

void checkBundle(const Located& located, Diagnosis& d) {
    std::error_code ec;
    const fs::perms perms = fs::status(located.launcher, ec).permissions();
    // One execute bit of the three is enough to pass: mode 0644 is reported, 0744 is not. When the
    // status cannot be read, ec is set and nothing is claimed.
    if (!ec && (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) ==
                   fs::perms::none) {
        d.add(Severity::Error, "the launcher " + quoted(located.launcher) +
                                   " is not executable: make it so with chmod +x " +
                                   quoted(located.launcher));
    }
    const std::string plistPath = FileUtils::combinePath(d.bundleRoot, BundleLayout::infoPlist);
    const InfoPlistFile plist = InfoPlistFile::read(plistPath);
    // The entry's name, not that of the file a link leads to, since macOS starts the launcher by
    // its name in Contents/MacOS.
    const std::string name = FileUtils::basename(located.macosEntry);
    switch (plist.state) {
    case InfoPlistFile::State::Missing:
        d.add(Severity::Error, "Contents/Info.plist is missing: macOS does not open the bundle "
                               "as an application");
        return;
    case InfoPlistFile::State::Unreadable:
        d.add(Severity::Error, "Contents/Info.plist cannot be read: " + plist.error);
        return;
    case InfoPlistFile::State::Unparsable:
        d.add(Severity::Error,
              "Contents/Info.plist cannot be parsed as a property list: " + plist.error);
        return;
    case InfoPlistFile::State::Read:
        // The raw key tells a value of the wrong type, say a number, from a missing one; it is
        // tested first so that such a value is not reported as absent.
        if (const PlistValue* executable = plist.keys.find("CFBundleExecutable");
            executable && !executable->isString()) {
            d.add(Severity::Error, "Contents/Info.plist has CFBundleExecutable as " +
                                       std::string(describe(executable->type)) +
                                       ", not a string: it must name the launcher, " +
                                       quoted(name));
        } else if (!plist.bundleExecutable) {
            d.add(Severity::Error, "Contents/Info.plist has no CFBundleExecutable: it must name "
                                   "the launcher, " +
                                       quoted(name));
        } else if (*plist.bundleExecutable != name) {
            d.add(Severity::Error, "Contents/Info.plist names CFBundleExecutable " +
                                       quoted(*plist.bundleExecutable) + ", but the launcher is " +
                                       quoted(name) + ": macOS starts Contents/MacOS/" +
                                       *plist.bundleExecutable);
        }
        reportInfoPlistKeys(plist.keys, d.bundleRoot, d);
        break;
    }
    // Reached only with a plist that was read and parsed; the other states have returned.
    platform::checkInfoPlistSyntax(plistPath, d);
}

/// Expanded values that differ from the file's, and the command-line arguments.
void reportExpansion(const CfgFile& loaded, const CfgFile& expanded, const CfgReport& report,
                     const std::vector<std::string>& args, Diagnosis& d) {
    // Sections and properties are taken from the file as loaded, since its values are the ones
    // with a line to point at.
    for (const SectionId& section : cfg::sections()) {
        const CfgFile::PropertyMap& raw = loaded.getProperties(section);
        const CfgFile::PropertyMap& used = expanded.getProperties(section);
        for (const auto& property : raw) {
            if (!args.empty() && section == SectionName::ArgOptions &&
                property.first == PropertyName::arguments) {
                continue; // replaced, not expanded
            }
            const auto now = used.find(property.first);
            // The values are compared by position, which means nothing when the counts differ.
            if (now == used.end() || now->second.size() != property.second.size()) {
                continue;
            }
            for (std::size_t i = 0; i != property.second.size(); ++i) {
                if (property.second[i] != now->second[i]) {
                    d.add(Severity::Note,
                          property.first.name() + " expands to " + quoted(now->second[i]),
                          report.lineOf(section, property.first, i));
                }
            }
        }
    }
    if (!args.empty()) {
        d.add(Severity::Note, args.size() == 1
                                  ? "the argument after -- replaces the configuration's arguments"
                                  : "the " + std::to_string(args.size()) +
                                        " arguments after -- replace the configuration's "
                                        "arguments");
    }
}

/// The JVM command line exactly as the block handed to JLI_Launch holds it.
void fillJvmArgs(const AppLauncher& appLauncher, const CfgFile& cfg, Diagnosis& d) {
    Jvm jvm;
    appLauncher.initJvm(jvm, cfg, d.jvmLibrary.value_or(""));
    try {
        // The block holds C strings, in which a NUL byte would cut an argument short, so this
        // comes before the block is built. After a refusal the findings still show the command
        // line as the Jvm object has it.
        jvm.checkNoNulBytes(SOURCE_CODE_POS_HERE);
    } catch (const std::exception& e) {
        d.add(Severity::Error, messageOf(e) + ": the launcher refuses to start the JVM");
        d.jvmArgs = jvm.getCommandLine();
        return;
    }
    struct FreeDeleter {
        void operator()(void* block) const { std::free(block); }
    };
    const std::unique_ptr<JvmlLauncherData, FreeDeleter> block(
        jvmLauncherCreateJvmlLauncherData(jvmLauncherGetAPI(), jvm.exportLauncher()));
    if (!block) {
        d.add(Severity::Error, "the JVM command line cannot be handed over: its block would exceed "
                               "2 GiB, or memory ran out");
        d.jvmArgs = jvm.getCommandLine();
        return;
    }
    // The pointer array need not be aligned.
    const char* const argv = reinterpret_cast<const char*>(block->argv);
    // Pointer i lies at byte i * sizeof(char*), 16 for i = 2 with eight-byte pointers. memcpy()
    // reads it without the alignment that argv[i] would need, and push_back() copies the string,
    // so that nothing in d refers to the block once it is freed.
    for (int32_t i = 0; i < block->argc; ++i) {
        const char* arg;
        std::memcpy(&arg, argv + sizeof(char*) * i, sizeof(arg));
        d.jvmArgs.push_back(arg);
    }
}

std::string trimmed(const std::string& text) {
    const std::string::size_type begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return std::string();
    }
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

void runDryRun(Diagnosis& d) {
    // An empty jvmArgs must stop here, as the copy below starts at its second element.
    if (!d.jvmLibrary || d.jvmArgs.empty()) {
        d.add(Severity::Note, "--check-jvm: no runtime to run");
        return;
    }
    const std::string home = runtimeHomeOf(*d.jvmLibrary);
    const std::string java = FileUtils::combinePath(home, "bin/java");
    std::error_code ec;
    if (home.empty() || !fs::is_regular_file(java, ec)) {
        d.add(Severity::Note, "--check-jvm: the runtime " + home + " has no bin/java to run");
        return;
    }
    std::vector<std::string> arguments = {"--dry-run"};
    // The first element is the program's name, whose place java takes. --dry-run goes in front
    // because whatever follows the main class belongs to the application: {"app", "-Xmx1g",
    // "Main"} becomes {"--dry-run", "-Xmx1g", "Main"}.
    arguments.insert(arguments.end(), d.jvmArgs.begin() + 1, d.jvmArgs.end());
    Process process(java);
    process.args(arguments).timeout(120);
    if (d.libraryPathValue) {
        process.env(d.libraryPathName, *d.libraryPathValue);
    }
    const ProcessResult result = process.run();
    const std::string output = trimmed(result.errForMessage() + result.outForMessage());
    if (result.succeeded()) {
        d.add(Severity::Note, java + " --dry-run created the JVM and loaded the main class");
    } else {
        d.add(Severity::Error, java + " --dry-run failed (" + result.status() + ")" +
                                   (output.empty() ? std::string() : ": " + output));
    }
}

} // namespace

Doctor::Doctor(std::string path, std::vector<std::string> args)
    : path(std::move(path)), args(std::move(args)) {}

Doctor& Doctor::checkJvm(bool on) {
    withJvmCheck = on;
    return *this;
}

// A file of exactly this many bytes is still examined.
Doctor& Doctor::configurationLimit(std::uintmax_t bytes) {
    cfgLimit = bytes;
    return *this;
}

// Problems with the bundle come back as findings, while a path that leads to no launcher escapes
// as UsageError from locate(). The checks that need the configuration are skipped once it fails to
// load or expand.
Diagnosis Doctor::examine() const {
    // Comes first, so that the search for the launcher is quiet too; its destructor puts the
    // logger back on each return and on an exception.
    const QuietLogger quiet;
    const Located located = locate(path);

    // The launcher drops these arguments that macOS adds when it opens an application.
    std::vector<std::string> launcherArgs;
    // "-psn_0_12345" is dropped, "-psn" is kept. reportExpansion() gets this list and not args,
    // else a lone -psn_ argument would count as replacing the configuration's arguments.
    for (const std::string& arg : args) {
        if (arg.compare(0, 5, "-psn_") != 0) {
            launcherArgs.push_back(arg);
        }
    }
    AppLauncher appLauncher(located.launcher, launcherArgs);
    Diagnosis d;
    d.launcher = located.launcher;
    d.bundleRoot = BundleLayout::bundleRoot(located.launcher);
    BundleLayout::configure(appLauncher, d.bundleRoot);
    d.config = appLauncher.getCfgFilePath();
    d.libraryPathName = appLauncher.getLibSearchVarName();

    // Runs before the configuration is touched, so that its findings stand even when the
    // examination ends at one of the returns below.
    checkBundle(located, d);

    if (isSpecialFile(d.config)) {
        d.add(Severity::Error, "the configuration " + d.config +
                                   " is not a regular file: the launcher may wait for ever "
                                   "reading it");
        return d;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(d.config, error);
    // When the size cannot be had, the load is tried all the same, and an error of its own is what
    // gets reported.
    if (!error && size > cfgLimit) {
        d.add(Severity::Error, "the configuration " + d.config + " holds more than " +
                                   byteSize(cfgLimit) +
                                   ", more than the doctor examines: a configuration takes a few "
                                   "kilobytes");
        return d;
    }
    CfgReport report(d);
    CfgFile loaded;
    try {
        loaded = CfgFile::load(d.config, report);
    } catch (const std::exception& e) {
        // The line is set only when a section header was left unclosed; other failures get none.
        d.add(Severity::Error, "the launcher stops with: " + messageOf(e), report.getFailedLine());
        return d;
    }
    CfgFile cfg;
    try {
        // loaded stays as it was read, for comparison with the expanded cfg.
        cfg = appLauncher.prepareCfgFile(loaded);
    } catch (const std::exception& e) {
        d.add(Severity::Error,
              "macro expansion fails, and the launcher stops with: " + messageOf(e));
        return d;
    }
    reportExpansion(loaded, cfg, report, launcherArgs, d);
    for (const checks::Problem& problem : checks::checkValues(loaded)) {
        addProblem(problem, report, d);
    }
    reportStart(cfg, report, d);
    d.libraryPathValue = appLauncher.getLibSearchPath();
    reportRuntime(appLauncher, cfg, report, d);
    // Reads d.jvmLibrary, as fillJvmArgs() does, so the step that fills it has to come earlier;
    // without it the runtime's home stays empty.
    checkApplication(cfg, report, d);
    checkNativeCode(d);
    reportStartupCache(cfg, d.bundleRoot, d);
    fillJvmArgs(appLauncher, cfg, d);
    // Has to follow fillJvmArgs(), since it runs what that put in d.jvmArgs.
    if (withJvmCheck) {
        runDryRun(d);
    }
    platform::checkSigning(d.launcher, d);
    return d;
}

} // namespace tool
