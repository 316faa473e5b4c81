// `ostrel package` run in this process on a stand-in bundle: archives unpacked with unzip and tar
// and compared with the bundle entry by entry, a table of refusals, and the macOS plans (disk
// image, notarization, stapling) run against stand-ins for ditto, hdiutil and xcrun first on
// PATH that record their calls. The archives of a real bundle that starts are in
// PackageJdkTest.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "package/ArchiveCommand.h"
#include "package/Notarization.h"
#include "package/Package.h"
#include "package/PackageOptions.h"

namespace fs = std::filesystem;

using testing_support::ChildProcess;
using testing_support::Outcome;
using testing_support::ProcessResult;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::lines;
using testing_support::makeDirs;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

// Prepends the shell's first line and sets mode 0755 outright, so the result does not depend on
// the umask. The body is written as given: a caller ends its own last line. The fixtures use this
// both for the files of a bundle that must start and for the programs put on PATH.
void writeScript(const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

/// The file names in dir, sorted; hidden ones too.
Strings entries(const std::string& dir) {
    Strings names;
    // The iterator yields neither "." nor "..", and its order is unspecified, which is why the
    // names are sorted before any test compares them with a literal list. A dir that does not
    // exist throws here, so comparing the result with an empty list also shows that the directory
    // itself is still there.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Every entry below dir, sorted, as "PATH MODE" and the link's target or the file's bytes.
Strings tree(const std::string& dir) {
    Strings found;
    // The recursive iterator does not follow links to directories by default, so a link is one
    // entry and a loop of links cannot trap the walk. The directory given as dir has no entry of
    // its own.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        struct stat info;
        // lstat describes a link itself, where stat would describe its target and fail on a link
        // that leads nowhere. It is EXPECT_EQ and not ASSERT_EQ because the ASSERT macros return
        // without a value, which a function returning Strings cannot do.
        EXPECT_EQ(0, ::lstat(entry.path().c_str(), &info)) << entry.path();
        char mode[16];
        // The whole st_mode is printed, file type included, so a file that comes back as a
        // directory differs even with equal permissions. With mode 0600, a.jar gives
        // "Contents/app/lib/a.jar 100600 jar". Two spaces, six digits and the terminator fit well
        // within the 16 bytes.
        std::snprintf(mode, sizeof mode, " %06o ", static_cast<unsigned>(info.st_mode));
        // Paths relative to dir let a bundle be compared with its unpacked copy elsewhere. Only
        // regular files are read: a directory or a FIFO ends after its mode, and a FIFO has to,
        // since opening one to read would wait for a writer.
        const std::string path = entry.path().lexically_relative(dir).string();
        found.push_back(path + mode +
                        (S_ISLNK(info.st_mode)   ? "-> " + fs::read_symlink(entry.path()).string()
                         : S_ISREG(info.st_mode) ? readFile(entry.path())
                                                 : std::string()));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Asks the shell, because command is a shell builtin and searches PATH just as a later call by
// bare name does. The name is pasted into the command text unquoted, so it has to be a plain word.
bool have(const std::string& program) {
    return ChildProcess("/bin/sh").args({"sh", "-c", "command -v " + program}).run().exitStatus ==
           0;
}

// Takes args by value, so the caller's list stays as it was and the longer copy is returned.
Strings with(Strings args, const std::string& more) {
    args.push_back(more);
    return args;
}

// Goes through env for two reasons: it finds the program on PATH by its bare name, and it takes
// leading NAME=VALUE words as environment settings. {"LC_ALL=C.UTF-8", "unzip", ...} thus runs
// unzip in that locale, without changing the environment of the test process.
ProcessResult runIn(const std::string& dir, const Strings& argv) {
    return ChildProcess("/usr/bin/env")
        .args([&] {
            Strings all = {"env"};
            all.insert(all.end(), argv.begin(), argv.end());
            return all;
        }())
        .cwd(dir)
        .run();
}

// Public: the table of cases reaches the fixture through references to it.
class Package : public ::testing::Test {
public:
    // Each test gets its own fixture object, hence a fresh tmp with one valid bundle, Hello.app,
    // and an existing empty directory out beside it.
    void SetUp() override {
        makeBundle("Hello");
        makeDirs(tmp / "out");
    }

    /// A bundle as ostrel bundle makes one, with a relative link, an empty directory, files of
    /// several modes and names beyond ASCII.
    void makeBundle(const std::string& name) const {
        // Const, because the refusal cases hold only a const Package& and still build bundles of
        // their own through it. The name appears three times, in the directory, the launcher and
        // the .cfg file, so the launcher matches the bundle as the tool requires.
        const std::string root = tmp / (name + ".app");
        writeScript(root + "/Contents/MacOS/" + name, "echo launched\n");
        writeFile(root + "/Contents/Info.plist", "<plist/>");
        // The literal is split after \x9f because a hex escape takes as many hex digits as follow:
        // joined up, the e of "e.txt" would be read as part of the escape.
        writeFile(root + "/Contents/Resources/Gr\xc3\xbc\xc3\x9f"
                         "e.txt",
                  "hello");
        fs::create_symlink("Gr\xc3\xbc\xc3\x9f"
                           "e.txt",
                           root + "/Contents/Resources/\xe2\x86\x92");
        writeFile(root + "/Contents/app/" + name + ".cfg", "[Application]\n");
        // The mode is 0600 so that one plain file differs from what a umask would usually give,
        // and an archive that drops permissions shows in the comparison of trees.
        writeFile(root + "/Contents/app/lib/a.jar", "jar");
        ::chmod((root + "/Contents/app/lib/a.jar").c_str(), 0600);
        const std::string home = root + "/Contents/runtime/Contents/Home";
        writeFile(home + "/lib/libjli.so", "jli");
        writeScript(home + "/bin/java", "exit 0\n");
        // One link to a file beside it and one to a directory through "..": both stay within the
        // bundle, so packaging has to keep them as links with their text unchanged.
        fs::create_symlink("libjli.so", home + "/lib/libjli.dylib");
        fs::create_symlink("../lib", home + "/bin/lib-link");
        // Nothing lies below this directory, so it survives unpacking only if the archive has an
        // entry for the directory itself.
        makeDirs(home + "/conf/empty");
    }

    std::string bundle() const { return tmp / "Hello.app"; }

    // Puts the subcommand's name in front, so a test lists only what follows "ostrel package" on a
    // command line. The outcome carries the exit status and what went to standard output and
    // standard error, which the tests check separately.
    Outcome run(const Strings& options) const {
        tool::Arguments args = {"package"};
        args.insert(args.end(), options.begin(), options.end());
        return runTool(args);
    }

    TempDir tmp;
};

TEST_F(Package, ZipAndTarGzUnpackToTheBundleWithItsLinksAndModes) {
    for (const std::string format : {"zip", "tar.gz"}) {
        SCOPED_TRACE(format);
        const std::string tool = format == "zip" ? "unzip" : "tar";
        if (!have(tool)) {
            GTEST_SKIP() << "no " << tool << " to unpack the archive with";
        }
        // Each format has a destination of its own, not made beforehand, so the tool has to create
        // it and the listing below can demand exactly one name.
        const std::string dest = tmp / ("out/" + format);
        const Outcome outcome = run({bundle(), "--format=" + format, "--dest", dest});
        ASSERT_EQ(0, outcome.status) << outcome.err;
        const std::string archive = dest + "/Hello." + format;
        EXPECT_EQ(archive + "\n", outcome.out);
        EXPECT_EQ("archiving " + bundle() + " as Hello." + format + "\n", outcome.err);
        // entries lists hidden names too, so a staging directory left behind, whose name starts
        // with ".Hello.", would appear here.
        EXPECT_EQ(Strings{"Hello." + format}, entries(dest)) << "no staging directory";

        const std::string unpacked = tmp / ("unpacked-" + format);
        makeDirs(unpacked);
        // In a UTF-8 locale whatever the machine's: Debian's unzip writes names in the locale's
        // character set, and in the C locale of a machine without LANG, u-umlaut as #U00fc.
        const ProcessResult listed =
            format == "zip" ? runIn(unpacked, {"LC_ALL=C.UTF-8", "unzip", "-Z1", archive})
                            : runIn(unpacked, {"tar", "-tzf", archive});
        ASSERT_EQ(0, listed.exitStatus) << describe(listed);
        // The first listed entry is the bundle directory itself, and the loop requires the same
        // prefix of the rest: find returns 0 only when the text starts the entry. Unpacking then
        // adds one directory and scatters nothing beside it.
        EXPECT_EQ("Hello.app/", lines(listed.out).front()) << "the bundle is the top entry";
        for (const std::string& entry : lines(listed.out)) {
            EXPECT_EQ(0u, entry.find("Hello.app/")) << entry;
        }
        const ProcessResult unpacking =
            format == "zip" ? runIn(unpacked, {"LC_ALL=C.UTF-8", "unzip", "-q", archive})
                            : runIn(unpacked, {"tar", "-xzf", archive});
        ASSERT_EQ(0, unpacking.exitStatus) << describe(unpacking);
        EXPECT_EQ(Strings{"Hello.app"}, entries(unpacked));
        // Compares types, permissions, link targets and bytes in one step. A missing or extra
        // entry fails as well, since both lists cover the complete trees.
        EXPECT_EQ(tree(bundle()), tree(unpacked + "/Hello.app"));
        // Starts the unpacked launcher directly, which needs its execute bit and its first line
        // intact.
        EXPECT_EQ("launched\n",
                  ChildProcess(unpacked + "/Hello.app/Contents/MacOS/Hello").run().out);
    }
}

// As ostrel doctor takes them: the bundle, the launcher in it, or a link to either.
TEST_F(Package, TakesTheLauncherInTheBundleOrALinkToIt) {
    // The link's own name is "link", yet both rounds expect Hello.zip: the package is named after
    // the bundle that the argument resolves to.
    fs::create_symlink(bundle() + "/Contents/MacOS/Hello", tmp / "link");
    for (const std::string& given : {bundle() + "/Contents/MacOS/Hello", tmp / "link"}) {
        SCOPED_TRACE(given);
        // Both rounds write the same dist/Hello.zip, so the second is accepted only because of
        // --force.
        const Outcome outcome = run({given, "--format", "zip", "--dest", tmp / "dist", "--force"});
        ASSERT_EQ(0, outcome.status) << outcome.err;
        EXPECT_EQ(tmp / "dist/Hello.zip\n", outcome.out);
    }
}

TEST_F(Package, GoesBesideTheBundleByDefaultOrIntoADestinationItMakes) {
    const Outcome beside = run({bundle(), "--format", "zip"});
    ASSERT_EQ(0, beside.status) << beside.err;
    EXPECT_EQ(tmp / "Hello.zip\n", beside.out);

    // A relative bundle and destination, from the working directory.
    const std::string cwd = fs::current_path().string();
    // The working directory belongs to the whole process. It is restored right after the run and
    // before the assertion, because a failing ASSERT returns at once and would leave later tests
    // in this directory.
    fs::current_path(tmp.path());
    const Outcome made = run({"./Hello.app/", "--format=tar.gz", "--dest=new/deeper/"});
    fs::current_path(cwd);
    ASSERT_EQ(0, made.status) << made.err;
    // Relative arguments with trailing slashes still print an absolute path with single
    // separators, and both missing levels, new and deeper, have been created.
    EXPECT_EQ(tmp / "new/deeper/Hello.tar.gz\n", made.out);
    EXPECT_EQ(Strings{"Hello.tar.gz"}, entries(tmp / "new/deeper"));
}

TEST_F(Package, ReplacesAnExistingPackageOnlyWhenForced) {
    writeFile(tmp / "out/Hello.zip", "old");
    const Outcome refused = run({bundle(), "--format", "zip", "--dest", tmp / "out"});
    // Status 2 marks a request refused before any work. The old content is read back below to show
    // that the refusal left the file untouched.
    EXPECT_EQ(2, refused.status);
    EXPECT_EQ("ostrel package: '" + (tmp / "out/Hello.zip") +
                  "' exists: add --force to replace it\n",
              refused.err);
    EXPECT_EQ("old", readFile(tmp / "out/Hello.zip"));

    const Outcome forced = run({bundle(), "--format", "zip", "--dest", tmp / "out", "--force"});
    ASSERT_EQ(0, forced.status) << forced.err;
    // A zip archive starts with the bytes PK, so the "old" text has really been replaced. The
    // listing after it shows that nothing else stayed in the destination.
    EXPECT_EQ("PK", readFile(tmp / "out/Hello.zip").substr(0, 2));
    EXPECT_EQ(Strings{"Hello.zip"}, entries(tmp / "out"));
}

TEST_F(Package, RefusesWhatCannotBePackagedBeforeWritingAnything) {
    // args both prepares what the case needs on disk and returns the options; message gives the
    // expected text without the "ostrel package: " prefix and the newline. Both take the fixture
    // as a parameter because many texts contain paths below its temporary directory, known only at
    // run time.
    struct Case {
        const char* what;
        std::function<Strings(const Package&)> args;
        std::function<std::string(const Package&)> message;
    };
    // Wraps a message that needs nothing from the fixture. The lambda keeps only the pointer,
    // which is fine for string literals as they last for the whole program; a temporary string's
    // c_str() would dangle.
    const auto fixed = [](const char* text) {
        return [text](const Package&) { return std::string(text); };
    };
    const auto zipTo = [](const Package& t, const std::string& bundle) {
        return Strings{bundle, "--format", "zip", "--dest", t.tmp / "out"};
    };
    // The cases share one temporary directory, and what one creates stays for the next. A new case
    // should therefore take a name that no other uses, as Linked, Climbing and Through do.
    const Case cases[] = {
        {"no bundle",
         [](const Package&) {
             return Strings{"--format", "zip"};
         },
         fixed("missing BUNDLE: the NAME.app to package (see 'ostrel package --help')")},
        {"two bundles",
         [](const Package& t) {
             // Other.app does not exist, yet the expected complaint is about the count: the
             // arguments are judged before the file system is looked at.
             return Strings{t.bundle(), "Other.app", "--format", "zip"};
         },
         [](const Package& t) {
             return "one bundle at a time: 'Other.app' follows '" + t.bundle() + "'";
         }},
        {"no format", [](const Package& t) { return Strings{t.bundle()}; },
         fixed("missing --format zip|tar.gz|dmg")},
        {"unknown format",
         [](const Package& t) {
             return Strings{t.bundle(), "--format", "rar"};
         },
         fixed("--format 'rar' must be zip, tar.gz or dmg")},
        {"another tool's name of a format",
         [](const Package& t) {
             return Strings{t.bundle(), "--format", "tgz"};
         },
         fixed("--format 'tgz' must be zip, tar.gz or dmg: did you mean tar.gz?")},
        {"a format's extension",
         [](const Package& t) {
             // The suggestion has to disregard both the leading dot and the case. tgz above is
             // another name for the format and tar.gzz below a near miss, whereas rar resembles
             // none and gets no suggestion.
             return Strings{t.bundle(), "--format", ".ZIP"};
         },
         fixed("--format '.ZIP' must be zip, tar.gz or dmg: did you mean zip?")},
        {"a format misspelt",
         [](const Package& t) {
             return Strings{t.bundle(), "--format", "tar.gzz"};
         },
         fixed("--format 'tar.gzz' must be zip, tar.gz or dmg: did you mean tar.gz?")},
        {"format twice",
         [](const Package& t) {
             return Strings{t.bundle(), "--format", "zip", "--format=tar.gz"};
         },
         fixed("--format given twice: give it once")},
        {"empty format",
         [](const Package& t) {
             return Strings{t.bundle(), "--format="};
         },
         fixed("--format must not be empty: give a value or leave it out")},
        {"format without its value",
         [](const Package& t) {
             return Strings{t.bundle(), "--format"};
         },
         fixed("--format needs a value: see 'ostrel package --help'")},
        {"option close to a known one",
         [](const Package& t) {
             return Strings{t.bundle(), "--formt", "zip"};
         },
         fixed("unknown option '--formt': did you mean --format?")},
        {"unknown option",
         [](const Package& t) {
             return Strings{t.bundle(), "--format", "zip", "--verbose"};
         },
         fixed("unknown option '--verbose': see 'ostrel package --help'")},
        {"flag with a value",
         [](const Package& t) {
             return Strings{t.bundle(), "--format", "zip", "--force=yes"};
         },
         fixed("--force takes no value: give --force alone")},
        {"an archive signed",
         [](const Package& t) {
             return Strings{t.bundle(), "--format", "tar.gz", "--sign", "Developer ID"};
         },
         fixed("--sign signs a disk image (--format dmg): a tar.gz archive holds the bundle as "
               "ostrel bundle --sign signed it; leave --sign out")},
        {"a disk image notarized unsigned",
         [](const Package& t) {
             return Strings{t.bundle(), "--format", "dmg", "--notarize", "profile"};
         },
         fixed("--notarize of a disk image needs --sign IDENTITY, the Developer ID Application "
               "that signed the bundle: the image is signed before it is submitted")},
        {"bundle missing", [zipTo](const Package& t) { return zipTo(t, t.tmp / "None.app"); },
         [](const Package& t) { return "'" + (t.tmp / "None.app") + "' does not exist"; }},
        {"directory without .app",
         [zipTo](const Package& t) {
             makeDirs(t.tmp / "Hello");
             return zipTo(t, t.tmp / "Hello");
         },
         [](const Package& t) {
             return "not a bundle: '" + (t.tmp / "Hello") + "' is no directory named NAME.app";
         }},
        {"file named .app",
         [zipTo](const Package& t) {
             writeFile(t.tmp / "File.app", "");
             return zipTo(t, t.tmp / "File.app");
         },
         [](const Package& t) {
             return "not a bundle: '" + (t.tmp / "File.app") + "' is no directory named NAME.app";
         }},
        {"bundle without its launcher",
         [zipTo](const Package& t) {
             // The launcher is looked up under the bundle's own name, so for Empty.app the message
             // asks for Contents/MacOS/Empty. The directory is there, which isolates the missing
             // file as the cause.
             makeDirs(t.tmp / "Empty.app/Contents/MacOS");
             return zipTo(t, t.tmp / "Empty.app");
         },
         [](const Package& t) {
             return "not a bundle: '" + (t.tmp / "Empty.app") +
                    "' has no launcher Contents/MacOS/Empty (make it with ostrel bundle)";
         }},
        {"launcher that is not executable",
         [zipTo](const Package& t) {
             // Uses writeFile without the chmod of writeScript, so the launcher is found but lacks
             // the execute bit.
             writeFile(t.tmp / "Plain.app/Contents/MacOS/Plain", "");
             return zipTo(t, t.tmp / "Plain.app");
         },
         [](const Package& t) {
             // As the doctor says it.
             const std::string launcher = "\"" + (t.tmp / "Plain.app/Contents/MacOS/Plain") + "\"";
             return "the launcher " + launcher + " is not executable: make it so with chmod +x " +
                    launcher;
         }},
        {"absolute link out of the bundle",
         [zipTo](const Package& t) {
             t.makeBundle("Linked");
             const std::string home = t.tmp / "Linked.app/Contents/runtime/Contents/Home";
             fs::remove_all(home);
             // The target exists in the other bundle, so the refusal is for leaving this one and
             // not for a broken link. Home is removed first because a link cannot be created over
             // an existing directory.
             fs::create_directory_symlink(t.tmp / "Hello.app/Contents/runtime/Contents/Home", home);
             return zipTo(t, t.tmp / "Linked.app");
         },
         [](const Package& t) {
             return "'Linked.app/Contents/runtime/Contents/Home' links to '" +
                    (t.tmp / "Hello.app/Contents/runtime/Contents/Home") +
                    "', outside the bundle, where it leads nowhere once unpacked elsewhere: "
                    "bundle again without --link-runtime, or copy what it links to into the "
                    "bundle";
         }},
        {"relative link out of the bundle",
         [zipTo](const Package& t) {
             t.makeBundle("Climbing");
             // A link's text counts from the directory that holds it. From
             // Climbing.app/Contents/app the three ".." lead to Contents, to Climbing.app and then
             // to the directory beside it, where Hello.app lies. With two of them it would still
             // be inside.
             fs::create_symlink("../../../Hello.app", t.tmp / "Climbing.app/Contents/app/up");
             return zipTo(t, t.tmp / "Climbing.app");
         },
         fixed("'Climbing.app/Contents/app/up' links to '../../../Hello.app', outside the bundle, "
               "where it leads nowhere once unpacked elsewhere: bundle again without "
               "--link-runtime, or copy what it links to into the bundle")},
        {"link that escapes through another link",
         [zipTo](const Package& t) {
             // Read as text it stays inside; the system resolves up first, to Contents.
             t.makeBundle("Through");
             makeDirs(t.tmp / "Through.app/Contents/A/B");
             // From A/B, "../.." is Contents. Read as text, the four ".." of esc cancel up, B and
             // A and then leave Contents, ending at Through.app/etc, inside. Followed for real, up
             // is already Contents: the first ".." reaches Through.app and the second is out of
             // the bundle.
             fs::create_symlink("../..", t.tmp / "Through.app/Contents/A/B/up");
             fs::create_symlink("A/B/up/../../../../etc", t.tmp / "Through.app/Contents/esc");
             return zipTo(t, t.tmp / "Through.app");
         },
         fixed("'Through.app/Contents/esc' links to 'A/B/up/../../../../etc', outside the "
               "bundle, where it leads nowhere once unpacked elsewhere: bundle again without "
               "--link-runtime, or copy what it links to into the bundle")},
        {"link back in through the bundle's own name",
         [zipTo](const Package& t) {
             t.makeBundle("Named");
             // The target lies inside the bundle, but the way there climbs out and comes back by
             // the name Named.app. Renaming the unpacked bundle would break the link, so passing
             // outside is refused even when the end point is inside.
             fs::create_symlink("../../../Named.app/Contents/Info.plist",
                                t.tmp / "Named.app/Contents/app/plist");
             return zipTo(t, t.tmp / "Named.app");
         },
         fixed("'Named.app/Contents/app/plist' links to '../../../Named.app/Contents/Info.plist', "
               "outside the bundle, where it leads nowhere once unpacked elsewhere: bundle again "
               "without --link-runtime, or copy what it links to into the bundle")},
        {"a name that is not UTF-8",
         [zipTo](const Package& t) {
             t.makeBundle("Latin");
             // In UTF-8 the byte E9 opens a three-byte sequence, and the "." after it cannot
             // continue one, so the name is invalid. The file's content does not matter.
             writeFile(t.tmp / "Latin.app/Contents/app/caf\xe9.txt", "");
             return zipTo(t, t.tmp / "Latin.app");
         },
         fixed("\"Latin.app/Contents/app/caf\xe9.txt\" is not named in UTF-8, which no file "
               "system of macOS takes: rename it")},
        {"a bundle's name that is not UTF-8",
         [zipTo](const Package& t) {
             // makeBundle puts the same byte into the launcher and the .cfg file as well. The
             // expected message names the bundle, so its own name has to be checked before the
             // entries below it.
             t.makeBundle("Caf\xe9");
             return zipTo(t, t.tmp / "Caf\xe9.app");
         },
         fixed("the bundle's name \"Caf\xe9.app\" is not UTF-8, which no file system of macOS "
               "takes: rename it")},
        {"a FIFO in the bundle",
         [zipTo](const Package& t) {
             t.makeBundle("Piped");
             EXPECT_EQ(0, ::mkfifo((t.tmp / "Piped.app/Contents/app/fifo").c_str(), 0644));
             return zipTo(t, t.tmp / "Piped.app");
         },
         fixed("'Piped.app/Contents/app/fifo' is neither a file, a directory nor a link, which "
               "no archive holds: remove it from the bundle")},
        {"destination inside the bundle",
         [](const Package& t) {
             // Contents/new does not exist yet, so the check has to work on the path alone.
             // Accepted, it would have the archive written into the very tree being archived.
             return Strings{t.bundle(), "--format", "zip", "--dest", t.bundle() + "/Contents/new"};
         },
         [](const Package& t) {
             return "--dest '" + t.bundle() +
                    "/Contents/new' is inside the bundle: give another --dest";
         }},
        {"destination below a file",
         [](const Package& t) {
             // The destination is missing, but its parent is a regular file, so it could not be
             // created either. The message names the part of the path that stands in the way.
             writeFile(t.tmp / "file", "");
             return Strings{t.bundle(), "--format", "zip", "--dest", t.tmp / "file/sub"};
         },
         [](const Package& t) {
             return "--dest '" + (t.tmp / "file/sub") + "' cannot be used: '" + (t.tmp / "file") +
                    "' is not a directory";
         }},
        {"a directory where the package goes",
         [zipTo](const Package& t) {
             makeDirs(t.tmp / "out/Hello.zip");
             // --force is added to show its limit: it replaces an existing file, but not a
             // directory of that name.
             return with(zipTo(t, t.bundle()), "--force");
         },
         [](const Package& t) {
             return "'" + (t.tmp / "out/Hello.zip") +
                    "' is a directory: remove it or give another --dest";
         }},
    };
    const Strings before = tree(tmp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // args has to run before the snapshot on the next line, since it creates the case's files.
        // The snapshot then holds them, and a difference after the run can come only from the
        // tool.
        const Strings args = c.args(*this);
        const Strings made = tree(tmp.path());
        const Outcome outcome = run(args);
        EXPECT_EQ(2, outcome.status);
        EXPECT_EQ("", outcome.out);
        // Comparing the whole of standard error also rules out progress lines before the refusal.
        EXPECT_EQ("ostrel package: " + c.message(*this) + "\n", outcome.err);
        EXPECT_EQ(made, tree(tmp.path())) << "nothing written";
    }
    // Guards the comparison in the loop: if tree saw no changes at all, "nothing written" would
    // hold trivially. The fixtures made by the cases have to show up as a difference from the
    // first snapshot.
    EXPECT_NE(before, tree(tmp.path())) << "the cases made their fixtures";
}

TEST_F(Package, KeepsLinksThatStayInsideOrLeadNowhere) {
    if (!have("tar")) {
        GTEST_SKIP() << "no tar to unpack the archive with";
    }
    const std::string contents = bundle() + "/Contents";
    makeDirs(contents + "/A/B");
    // Through a link that climbs to Contents and down again; a link to nothing; a loop.
    fs::create_symlink("../..", contents + "/A/B/up");
    fs::create_symlink("A/B/up/app/lib/a.jar", contents + "/jar");
    // up is Contents, ".." is Hello.app and Contents/A goes down again. Unlike the refused link of
    // Named.app, the path touches the bundle's top directory but does not pass above it, so it
    // holds under any name of the bundle.
    fs::create_symlink("A/B/up/../Contents/A", contents + "/again");
    // A target that is missing inside the bundle is kept: it is no more broken after unpacking
    // than before.
    fs::create_symlink("missing/file", contents + "/nothing");
    fs::create_symlink("loop2", contents + "/loop1");
    // Following this loop adds another "/x" on each round, so the text grows instead of repeating.
    // A check that only looks for a path it has met before would not end here; it needs a limit on
    // the links it follows.
    fs::create_symlink("loop1/x", contents + "/loop2");
    const Outcome outcome = run({bundle(), "--format", "tar.gz", "--dest", tmp / "out"});
    ASSERT_EQ(0, outcome.status) << outcome.err;
    makeDirs(tmp / "unpacked");
    const ProcessResult unpacking =
        runIn(tmp / "unpacked", {"tar", "-xzf", tmp / "out/Hello.tar.gz"});
    ASSERT_EQ(0, unpacking.exitStatus) << describe(unpacking);
    EXPECT_EQ(tree(bundle()), tree(tmp / "unpacked/Hello.app"));
    // Reads through both jar and up in the unpacked copy, which shows that the links work there
    // and not only that their text matches.
    EXPECT_EQ("jar", readFile(tmp / "unpacked/Hello.app/Contents/jar"));
}

TEST_F(Package, HelpGoesToStandardOutput) {
    // Help is given in both cases although --format is missing, and in the second the bundle too,
    // so it takes precedence over the checks for required arguments.
    for (const Strings& args : {Strings{bundle(), "--help"}, Strings{"-h"}}) {
        const Outcome outcome = run(args);
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ(tool::packageHelp(), outcome.out);
        EXPECT_EQ("", outcome.err);
    }
    EXPECT_EQ(0u, tool::packageHelp().find("usage: ostrel package BUNDLE --format zip|tar.gz|dmg"));
}

TEST(PackagePlan, TheMacArchiversCommandLines) {
    // The paths need not exist, since only the command line is built and nothing is run. The extra
    // parentheses keep the preprocessor from splitting the braced list at its commas into several
    // macro arguments.
    EXPECT_EQ((Strings{"ditto", "-c", "-k", "--sequesterRsrc", "--keepParent", "/b/Hello.app",
                       "/o/Hello.zip"}),
              tool::archiveCommand("/b/Hello.app", tool::PackageFormat::Zip, "/o/Hello.zip"));
    // tar changes to the parent and is given only the last part of the path, so its entries start
    // with Hello.app/ and not with b/. For ditto, --keepParent has the same effect.
    EXPECT_EQ((Strings{"tar", "--no-mac-metadata", "-czf", "/o/Hello.tar.gz", "-C", "/b",
                       "Hello.app"}),
              tool::archiveCommand("/b/Hello.app", tool::PackageFormat::TarGz, "/o/Hello.tar.gz"));
}

TEST(PackagePlan, ReadsTheSubmissionsIdAndFinalStatus) {
    // The sample holds what could mislead a reader of this output: the id comes three times,
    // "Current status:" lines precede the final "status:" line, one of them with dots after the
    // word, and two lines end in \r\n. The expected status is the bare word, without dots or
    // carriage return.
    const tool::NotarySubmission submission = tool::NotarySubmission::read(
        "Conducting pre-submission checks for Hello.zip and initiating connection to the Apple "
        "notary service...\n"
        "Submission ID received\n"
        "  id: 2efe2717-52ef-43a5-96dc-0797e4ca1041\n"
        "Upload progress: 100.00% (1.20 KB of 1.20 KB)\n"
        "Successfully uploaded file\n"
        "  id: 2efe2717-52ef-43a5-96dc-0797e4ca1041\n"
        "  path: /x/Hello.zip\n"
        "Waiting for processing to complete.\n"
        "Current status: In Progress....\n"
        "Current status: Invalid.....\r\n"
        "Processing complete\n"
        "  id: 2efe2717-52ef-43a5-96dc-0797e4ca1041\n"
        "  status: Invalid\r\n");
    EXPECT_EQ("2efe2717-52ef-43a5-96dc-0797e4ca1041", submission.id);
    EXPECT_EQ("Invalid", submission.status);
    // Output without a submission leaves both fields empty instead of throwing, so the caller can
    // tell a failed command from a rejected submission.
    const tool::NotarySubmission none = tool::NotarySubmission::read("Error: HTTP status 401\n");
    EXPECT_EQ("", none.id);
    EXPECT_EQ("", none.status);
}

/// Stand-ins for the macOS tools, first on PATH: each records its arguments, one call a line.
class MacPlan : public Package {
public:
    void SetUp() override {
        Package::SetUp();
        const std::string calls = tmp / "calls";
        // $* joins the arguments with single spaces, so the record does not show where an argument
        // with a space begins or ends. The line is appended before a script does its work, so a
        // call that then fails is recorded too.
        const std::string record = "echo \"$(basename \"$0\") $*\" >>'" + calls + "'\n";
        // The real ditto where there is one: on macOS it also writes the zip archives.
        writeScript(tmp / "bin/ditto", record +
                                           "[ -x /usr/bin/ditto ] && exec /usr/bin/ditto \"$@\"\n"
                                           "cp -R \"$1\" \"$2\"\n");
        // What the image would hold, and the image itself.
        writeScript(tmp / "bin/hdiutil", record +
                                             "while [ $# -gt 1 ]; do\n"
                                             "    [ \"$1\" = -srcfolder ] && folder=$2\n"
                                             "    shift\n"
                                             "done\n"
                                             "ls \"$folder\" >>'" +
                                             calls + "'\nreadlink \"$folder/Applications\" >>'" +
                                             calls + "'\necho image >\"$1\"\n");
        // A signature is what follows the image; codesign.fail makes it fail.
        writeScript(tmp / "bin/codesign", record + "[ -f '" + (tmp / "codesign.fail") +
                                              "' ] && { echo 'codesign: no identity found' >&2; "
                                              "exit 1; }\n"
                                              "[ \"$1\" = --force ] && echo \"signed by $4\" "
                                              ">>\"$5\"\nexit 0\n");
        // Told apart by the first two arguments. A submission needs an existing file, or exits
        // with 9; otherwise it prints submit.out and exits with the number in submit.status, so a
        // test sets both by rewriting files. Stapling a directory writes Contents/CodeResources,
        // while stapling a file appends to it, which leaves a trace in either kind of package.
        writeScript(tmp / "bin/xcrun", record +
                                           "case \"$1 $2\" in\n"
                                           "'notarytool submit') [ -f \"$3\" ] || exit 9\n"
                                           "    cat '" +
                                           (tmp / "submit.out") + "'; exit $(cat '" +
                                           (tmp / "submit.status") +
                                           "');;\n"
                                           "'notarytool log') cat '" +
                                           (tmp / "log.out") +
                                           "';;\n"
                                           "'stapler staple') if [ -d \"$3\" ]; then\n"
                                           "        echo ticket >\"$3/Contents/CodeResources\"\n"
                                           "    else echo ticket >>\"$3\"; fi;;\n"
                                           "esac\n");
        // Success is the default; a test that wants another verdict calls accept again with its
        // own values before it builds.
        accept();
        writeFile(tmp / "log.out", "{\n  \"status\": \"Invalid\",\n  \"statusSummary\": "
                                   "\"Archive contains critical validation errors\"\n}\n");
        const char* path = std::getenv("PATH");
        // The old PATH stays behind the new directory because the scripts themselves need cat, ls,
        // cp and others. An unset PATH counts as empty, as building a string from a null pointer
        // is not allowed.
        onPath = std::make_unique<ScopedEnv>("PATH", (tmp / "bin") + ":" + (path ? path : ""));
    }

    void accept(const std::string& status = "Accepted", int exitStatus = 0) const {
        // The status and the exit status are separate parameters because a submission can be
        // reported as accepted while the command fails, and the reverse.
        writeFile(tmp / "submit.out", "Conducting pre-submission checks for Hello.zip\n"
                                      "Submission ID received\n"
                                      "  id: 0a1b2c3d-0000-4000-8000-000000000001\n"
                                      "Waiting for processing to complete.\n"
                                      "Current status: " +
                                          status +
                                          "...\n"
                                          "Processing complete\n"
                                          "  id: 0a1b2c3d-0000-4000-8000-000000000001\n"
                                          "  status: " +
                                          status + "\n");
        writeFile(tmp / "submit.status", std::to_string(exitStatus));
    }

    tool::PackageOptions options(tool::PackageFormat format, const std::string& profile,
                                 const std::string& identity = "") const {
        tool::PackageOptions options;
        options.bundle = bundle();
        options.format = format;
        // The directory new does not exist while out does, so a failed build can be checked for
        // removing what it made and leaving what it found. An empty profile or identity leaves out
        // notarization or signing.
        options.dest = tmp / "out/new";
        options.notarize = profile;
        options.sign = identity;
        return options;
    }

    /// The recorded calls, with the staging directory's name as STAGE.
    Strings calls() const {
        Strings recorded = lines(readFile(tmp / "calls"));
        const std::string staging = tmp / "out/new/.Hello.";
        for (std::string& call : recorded) {
            // The staging directory's name contains the process id, so it differs between runs.
            // Each match is cut up to the next slash: with id 42,
            // "out/new/.Hello.dmg.partial-42/image" below tmp becomes "STAGE/image". A line may
            // hold several, as hdiutil's does, and the loop ends because STAGE does not contain
            // the text searched for.
            for (std::string::size_type at; (at = call.find(staging)) != std::string::npos;) {
                const std::string::size_type end = call.find('/', at + staging.size());
                call.replace(at, end - at, "STAGE");
            }
        }
        return recorded;
    }

    // A pointer, because PATH can be changed only once SetUp has written the scripts. As a member
    // of the derived class it is destroyed before tmp, so the setting ends before the directory it
    // refers to.
    std::unique_ptr<ScopedEnv> onPath;
};

TEST_F(MacPlan, DiskImageOfACopyBesideALinkToApplications) {
    std::ostringstream progress;
    EXPECT_EQ(tmp / "out/new/Hello.dmg",
              tool::buildPackage(options(tool::PackageFormat::DiskImage, ""), progress));
    // The last three lines come from the hdiutil script, which shifts through its arguments to
    // find the folder after -srcfolder, then records its listing and where its Applications link
    // leads. They show what the folder held at that moment, as it is gone once the build returns.
    EXPECT_EQ((Strings{"ditto " + bundle() + " STAGE/image/Hello.app",
                       "hdiutil create -volname Hello -srcfolder STAGE/image -format UDZO "
                       "STAGE/Hello.dmg",
                       "Applications", "Hello.app", "/Applications"}),
              calls());
    EXPECT_EQ("copying Hello.app into the disk image's folder with ditto\n"
              "making the disk image Hello.dmg with hdiutil\n",
              progress.str());
    EXPECT_EQ("image\n", readFile(tmp / "out/new/Hello.dmg"));
    EXPECT_EQ(Strings{"Hello.dmg"}, entries(tmp / "out/new"));
}

TEST_F(MacPlan, DiskImageIsSignedThenNotarizedThenHasTheTicketStapledToIt) {
    std::ostringstream progress;
    tool::buildPackage(options(tool::PackageFormat::DiskImage, "team profile",
                               "Developer ID Application: T"),
                       progress);
    const Strings recorded = calls();
    // Five lines belong to the image itself, as in the test above: ditto, hdiutil and the three
    // about the folder. Two codesign calls, one submission and one staple make nine. It has to be
    // an ASSERT, since the iterator arithmetic below steps past the first five.
    ASSERT_EQ(9u, recorded.size()) << testing::PrintToString(recorded);
    EXPECT_EQ((Strings{"codesign --force --timestamp --sign Developer ID Application: T "
                       "STAGE/Hello.dmg",
                       "codesign --verify --strict STAGE/Hello.dmg",
                       "xcrun notarytool submit STAGE/Hello.dmg --keychain-profile team profile "
                       "--wait",
                       "xcrun stapler staple STAGE/Hello.dmg"}),
              Strings(recorded.begin() + 5, recorded.end()));
    EXPECT_EQ("copying Hello.app into the disk image's folder with ditto\n"
              "making the disk image Hello.dmg with hdiutil\n"
              "signing the disk image Hello.dmg as Developer ID Application: T with codesign\n"
              "submitting Hello.dmg to the notary service with the keychain profile team "
              "profile and waiting for the result\n"
              "notarized Hello.dmg: submission 0a1b2c3d-0000-4000-8000-000000000001 accepted\n"
              "stapling the notarization ticket to Hello.dmg\n",
              progress.str());
    // The scripts append to the same file, so its content gives the order of the steps. For
    // codesign --force --timestamp --sign IDENTITY FILE, the identity is $4 and the image $5.
    EXPECT_EQ("image\nsigned by Developer ID Application: T\nticket\n",
              readFile(tmp / "out/new/Hello.dmg"));
}

TEST_F(MacPlan, AnImageThatCannotBeSignedIsNeitherSubmittedNorLeft) {
    // The codesign script only tests that this file exists, so it may be empty.
    writeFile(tmp / "codesign.fail", "");
    std::ostringstream progress;
    try {
        tool::buildPackage(options(tool::PackageFormat::DiskImage, "P", "Developer ID"), progress);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // The build runs in this process, so getpid gives the number in the staging directory's
        // name. The command is quoted for a shell, hence the quotes around the identity with a
        // space, and the tool's error output follows without its last newline.
        EXPECT_EQ("codesign --force --timestamp --sign 'Developer ID' " +
                      (tmp / ("out/new/.Hello.dmg.partial-" + std::to_string(::getpid()))) +
                      "/Hello.dmg failed (exit status 1):\ncodesign: no identity found",
                  std::string(e.what()));
    }
    EXPECT_EQ(0u, calls().back().find("codesign --force")) << "nothing submitted";
    // An empty listing of out means that new is gone too, not merely the image inside it.
    EXPECT_EQ(Strings{}, entries(tmp / "out"));
}

TEST_F(MacPlan, NotarizedZipHoldsTheBundleWithItsTicket) {
    if (!have("unzip")) {
        GTEST_SKIP() << "no unzip to read the archive with";
    }
    std::ostringstream progress;
    tool::buildPackage(options(tool::PackageFormat::Zip, "P"), progress);
    const Strings recorded = calls();
    // A zip archive cannot carry a ticket, so the one submitted is only a temporary copy under
    // submitted. The ticket is stapled to the bundle itself, in place, and a second archive is
    // then made from it.
    const Strings notarization = {"xcrun notarytool submit STAGE/submitted/Hello.zip "
                                  "--keychain-profile P --wait",
                                  "xcrun stapler staple " + bundle()};
    // On macOS ditto wrote both archives as well.
    ASSERT_LE(2u, recorded.size());
    // Where ditto writes the archives there are four calls, ditto, submit, staple, ditto, and the
    // range from end - 3 to end - 1 takes the middle two. Otherwise there are just two, and the
    // range is all of them.
    EXPECT_EQ(notarization, Strings(recorded.end() - (recorded.size() > 2 ? 3 : 2),
                                    recorded.end() - (recorded.size() > 2 ? 1 : 0)));
    EXPECT_EQ("archiving " + bundle() +
                  " as Hello.zip\n"
                  "submitting Hello.zip to the notary service with the keychain profile P and "
                  "waiting for the result\n"
                  "notarized Hello.zip: submission 0a1b2c3d-0000-4000-8000-000000000001 "
                  "accepted\n"
                  "stapling the notarization ticket to Hello.app\n"
                  "archiving " +
                  bundle() + " as Hello.zip\n",
              progress.str());
    // With -p unzip prints only the content of the named entry, so an exact comparison works. The
    // entry exists only if the final archive was made after stapling.
    const ProcessResult ticket = runIn(tmp.path(), {"unzip", "-p", tmp / "out/new/Hello.zip",
                                                    "Hello.app/Contents/CodeResources"});
    EXPECT_EQ("ticket\n", ticket.out) << describe(ticket);
    EXPECT_EQ(Strings{"Hello.zip"}, entries(tmp / "out/new"));
}

TEST_F(MacPlan, ARejectedSubmissionPrintsItsLogAndLeavesNothing) {
    const struct {
        const char* what;
        std::string status;
        int exitStatus;
    } cases[] = {{"rejected, exit status 0", "Invalid", 0},
                 {"rejected, exit status 1", "Invalid", 1},
                 {"accepted, yet exit status 1", "Accepted", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        accept(c.status, c.exitStatus);
        // The scripts append, so without this the calls of the previous round would stay in the
        // record. In the first round there is no such file, which fs::remove does not treat as an
        // error.
        fs::remove(tmp / "calls");
        std::ostringstream progress;
        try {
            tool::buildPackage(options(tool::PackageFormat::DiskImage, "P", "-"), progress);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // The status comes from notarytool's output and the rest from log.out, which is the
            // same in all three rounds. That is why the accepted case also expects a log that says
            // Invalid.
            EXPECT_EQ("notarization of Hello.dmg: status " + c.status +
                          " (submission 0a1b2c3d-0000-4000-8000-000000000001); notarytool's "
                          "log:\n{\n  \"status\": \"Invalid\",\n  \"statusSummary\": \"Archive "
                          "contains critical validation errors\"\n}",
                      std::string(e.what()));
        }
        EXPECT_EQ("xcrun notarytool log 0a1b2c3d-0000-4000-8000-000000000001 "
                  "--keychain-profile P",
                  calls().back())
            << "no staple";
        EXPECT_FALSE(fs::exists(tmp / "out/new")) << "the destination it made is gone";
        // The listing would throw if out were missing, so this also shows that the cleanup stops
        // at the directory that was there before.
        EXPECT_EQ(Strings{}, entries(tmp / "out"));
    }

    // notarytool's own failure, before there is a submission.
    writeFile(tmp / "submit.out", "");
    // Replaces the script for the rest of this test and records nothing. With no submission id
    // there is no log to fetch, so the error has to be that of the failed command, with its own
    // error output, instead of a notarization status.
    writeScript(tmp / "bin/xcrun",
                "echo 'Error: No Keychain password item found for profile: P' >&2; exit 1\n");
    try {
        std::ostringstream progress;
        tool::buildPackage(options(tool::PackageFormat::DiskImage, "P", "-"), progress);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_EQ("xcrun notarytool submit " +
                      (tmp / ("out/new/.Hello.dmg.partial-" + std::to_string(::getpid()))) +
                      "/Hello.dmg --keychain-profile P --wait failed (exit status 1):\n"
                      "Error: No Keychain password item found for profile: P",
                  message);
    }
    EXPECT_EQ(Strings{}, entries(tmp / "out"));
}

} // namespace
