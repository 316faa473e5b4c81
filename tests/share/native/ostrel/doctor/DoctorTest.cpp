// `ostrel doctor` on bundles built by hand, each broken in one way: its exit status and its
// findings, and for every bundle whose launcher gets as far as JLI_Launch, the JVM arguments it
// reports compared with what the recording stand-in of the runtime library receives.

#include "doctor/Doctor.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CfgFile.h"
#include "ChildProcess.h"
#include "ClassBytes.h"
#include "JarWriter.h"
#include "JimageBytes.h"
#include "TestBundle.h"
#include "TestSupport.h"
#include "Tool.h"
#include "ToolRun.h"
#include "cache/CacheRecord.h"
#include "checks/AppClasses.h"
#include "checks/ClassScan.h"
#include "checks/ModulePath.h"
#include "cli/Interrupts.h"
#include "cli/Json.h"
#include "doctor/CfgReport.h"
#include "formats/BinaryHeader.h"
#include "formats/Jar.h"

using testing_support::ChildProcess;
using testing_support::Outcome;
using testing_support::ProcessResult;
using testing_support::ScopedEnv;
using testing_support::TestBundle;
using testing_support::describe;
using testing_support::lines;
using testing_support::makeDirs;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::symlinkTo;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

/// How the doctor describes the stand-in runtime library as built here (a universal build
/// gives a universal one); its header reader has tests of its own with fixed bytes.
std::string hostLibrary() {
    std::ifstream in(OSTREL_FAKEJLI, std::ios::binary);
    return tool::readBinaryHeader(in).describe();
}

/// The architecture the launcher is built for, on a single-architecture build.
std::string hostArchitecture() {
    std::ifstream in(OSTREL_LAUNCHER, std::ios::binary);
    return tool::readBinaryHeader(in).architectures();
}

std::string infoPlist(const std::string& executable) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "    <key>CFBundleExecutable</key>\n    <string>" +
           executable + "</string>\n</dict>\n</plist>\n";
}

/// A copy of the fake runtime library at path: its runtime is the one it lies in, as for a
/// runtime library, which finds its JVM from its real path.
void copyFakeJli(const std::string& path) {
    // Without options copy_file fails when the target exists, so whatever lies at path goes first.
    // If that is a link, remove() takes the link and leaves its target alone; a path that does not
    // exist is no error.
    std::filesystem::remove(path);
    makeDirs(path.substr(0, path.rfind('/')));
    std::filesystem::copy_file(OSTREL_FAKEJLI, path);
}

/// A bundle named Hello with an Info.plist, the fake runtime library in a runtime with a JVM
/// library, and cfgText.
struct Bundle : TestBundle {
    // The base class lays out the bundle, and the body then completes it until the doctor has
    // nothing but notes to make, given a jar with the main class. The test cases start from that
    // state and break one thing. The parameter under names a directory for the bundle to lie in,
    // for tests of odd paths.
    explicit Bundle(const std::string& cfgText, const std::string& under = "")
        : TestBundle(OSTREL_LAUNCHER, "Hello", cfgText, OSTREL_FAKEJLI, under) {
        writeFile(bundleRoot() + "/Contents/Info.plist", infoPlist("Hello"));
        copyFakeJli(firstLib());
        writeFile(runtime() + "/Contents/Home/lib/jvm.cfg", "-server KNOWN\n");
        writeFile(runtime() + "/Contents/Home/lib/server/libjvm.so", "jvm");
        // The image lists the runtime's classes for the search for missing ones. With only
        // java.base in it, a class of java.sql counts as missing, while java.lang.String does not.
        writeFile(runtime() + "/Contents/Home/lib/modules",
                  testing_support::jimageBytes({"java.base"}, {{"java.base", "java/lang/Object"},
                                                               {"java.base", "java/lang/String"}}));
    }

    std::string plist() const { return bundleRoot() + "/Contents/Info.plist"; }

    /// The argument vector that the stand-in received, or empty when it was not called.
    Strings launch(const Strings& args) const {
        // The launcher's own path comes first, as argv[0], and the doctor's jvmArgs begin with it
        // too, so the two vectors can be compared whole.
        Strings argv = {launcher()};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessResult result = ChildProcess(launcher())
                                         .args(argv)
                                         .env("OSTREL_FAKEJLI_RECORD", record())
                                         .unsetEnv("OSTREL_DEBUG")
                                         .unsetEnv("DYLD_LIBRARY_PATH")
                                         .unsetEnv("OSTREL_FAKEJLI_RESULT")
                                         .run();
        Strings received;
        // No record means that the launcher stopped before JLI_Launch. That returns ahead of the
        // check of the exit status, since a test may expect just such a stop.
        if (!std::filesystem::exists(record())) {
            return received;
        }
        for (const std::string& line : lines(readFile(record()))) {
            // The index wanted is the number of arguments received so far: after two of them only
            // a line that begins with "argv[2]=[" is taken, and other lines of the record are
            // passed over.
            const std::string prefix = "argv[" + std::to_string(received.size()) + "]=[";
            if (line.compare(0, prefix.size(), prefix) == 0 && line.back() == ']') {
                // The brackets delimit the value, so a trailing space or carriage return in an
                // argument survives the reading. The last character dropped is the closing
                // bracket.
                received.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
            }
        }
        EXPECT_EQ(0, result.exitStatus) << describe(result);
        return received;
    }
};

/// Where the system signs what it links (macOS), whether the launcher is signed depends on how
/// the tests were built, not on the bundle.
bool isAboutSigning(const tool::Finding& f) {
    // 23 and 27 are the lengths of the two literals, each with its trailing space; change a text
    // and its number must change with it. A message shorter than that compares unequal without an
    // error.
    return f.message.compare(0, 23, "the launcher is signed ") == 0 ||
           f.message.compare(0, 27, "the launcher is not signed ") == 0;
}

/// The signing findings that the doctor makes for the bundle at path: none off macOS.
std::vector<tool::Finding> signingOf(const std::string& path) {
    // Tests that compare a whole report need these findings in their expected text. They are taken
    // from a separate examination of the same bundle, so the expectation fits however the launcher
    // was signed.
    std::vector<tool::Finding> result;
    for (const tool::Finding& f : tool::Doctor(path, {}).examine().findings) {
        if (isAboutSigning(f)) {
            result.push_back(f);
        }
    }
    return result;
}

/// "severity line: message", line "-" when the finding has none; signing findings left out.
Strings findingsOf(const tool::Diagnosis& d) {
    Strings result;
    for (const tool::Finding& f : d.findings) {
        if (isAboutSigning(f)) {
            continue;
        }
        // The order of the findings is kept, so a comparison with an expected list checks the
        // order in which the doctor reports as well as the texts.
        result.push_back(std::string(tool::severityName(f.severity)) + " " +
                         (f.line ? std::to_string(*f.line) : "-") + ": " + f.message);
    }
    return result;
}

const char* const goodCfg = "[Application]\n"
                            "app.classpath=$APPDIR/hello.jar\n"
                            "app.mainclass=Hello\n"
                            "[JavaOptions]\n"
                            "java-options=-Dhello=1\n";

// One broken bundle and what the doctor must say of it. setUp changes the finished bundle, and
// status is 1 when an error is expected and 0 when there are at most warnings. findings is a
// function because the messages quote paths that are known only once the bundle exists.
struct Case {
    const char* what;
    std::string cfg;
    std::function<void(const Bundle&)> setUp;
    int status;
    /// Whether the launcher reaches JLI_Launch with this bundle.
    bool launches;
    std::function<Strings(const Bundle&)> findings;
};

/// The notes every bundle with the default runtime and a working library ends with.
Strings runtimeNotes(const Bundle& b) {
    // Both notes have no line, as neither the runtime directory nor its library is named in the
    // configuration. A case that sets app.runtime or damages the library writes its own list.
    return {"note -: runtime directory " + b.runtime() +
                ": the default, as [Application] has no app.runtime",
            "note -: runtime library " + b.firstLib() + ": " + hostLibrary()};
}

// first is taken by value, so the caller's list stays as it was and calls can be nested to put
// findings before and after the runtime notes.
Strings plus(Strings first, const Strings& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The line is a parameter because some cases put other lines ahead of the class path and so move
// it down.
std::string jarNote(const Bundle& b, int line) {
    return "note " + std::to_string(line) + ": app.classpath expands to \"" + b.app() +
           "/hello.jar\"";
}

// This wording is for a configuration without arguments. With one, the JVM would take the first
// argument for the main class, and the doctor says that instead.
const std::string nothingToStart =
    "error -: nothing to start: [Application] has no app.mainclass, app.mainjar or "
    "app.mainmodule, so the JVM prints its usage text and the launcher fails";

const auto noSetUp = [](const Bundle&) {};
// The jar holds a class Hello with a main method, of class file version 61, which is Java 17. It
// must lie at the name that goodCfg expands to, or the main class check adds an error to the case.
const auto withJar = [](const Bundle& b) {
    testing_support::writeJar(b.app() + "/hello.jar",
                              {{"Hello.class", testing_support::mainClassBytes("Hello", 61)}});
};

/// The error of a main class Hello that the configuration gives on line without a class path.
std::string noClassPath(int line) {
    // Many cases below set a main class and no class path, to stay short, and so end with this
    // error besides the one they are about. That is why their status is 1 even where the damage
    // itself would be a warning or a note.
    return "error " + std::to_string(line) +
           ": main class \"Hello\" is not on the class path: [Application] has no "
           "app.classpath, so the JVM looks in the working directory, which is / when macOS "
           "opens the bundle";
}

// The cases run the doctor in the test's own process, so the variable has to be out of the way
// there; launch() removes it for the child as well.
class DoctorTest : public ::testing::Test {
protected:
    // The doctor reports the value the launcher would give this variable: the same for both.
    ScopedEnv noLibraryPath{"DYLD_LIBRARY_PATH"};
};

// Each case is judged twice: by the list of findings, and, where the launcher reaches JLI_Launch,
// by comparing the doctor's arguments with those the launcher really passes. A new case needs its
// launches flag set with care, because true starts the launcher on the damaged bundle.
TEST_F(DoctorTest, FindingsOfBrokenBundles) {
    const Case cases[] = {
        {"a good bundle", goodCfg, withJar, 0, true,
         [](const Bundle& b) { return plus({jarNote(b, 2)}, runtimeNotes(b)); }},
        {"a runtime without the image of its classes", goodCfg,
         [](const Bundle& b) {
             withJar(b);
             std::filesystem::remove(b.runtime() + "/Contents/Home/lib/modules");
         },
         1, true,
         [](const Bundle& b) {
             return plus(plus({jarNote(b, 2)}, runtimeNotes(b)),
                         {"error -: the runtime " + b.runtime() +
                          "/Contents/Home has no lib/modules, the image of its classes: the JVM "
                          "stops with \"Failed setting boot class path\": link the runtime again "
                          "(jlink) or copy it whole"});
         }},
        {"a launcher without its execute bit", goodCfg,
         [](const Bundle& b) {
             withJar(b);
             // A copy: the bundle's launcher is a hard link to the one the tests built.
             std::filesystem::remove(b.launcher());
             std::filesystem::copy_file(OSTREL_LAUNCHER, b.launcher());
             // Permissions belong to the file and not to its name. On the hard link this would
             // take the execute bit from the launcher that the other tests use.
             std::filesystem::permissions(b.launcher(), std::filesystem::perms(0644));
         },
         1, false,
         [](const Bundle& b) {
             const std::string launcher = "\"" + b.launcher() + "\"";
             return plus({"error -: the launcher " + launcher +
                              " is not executable: make it so with chmod +x " + launcher,
                          jarNote(b, 2)},
                         runtimeNotes(b));
         }},
        {"a misspelt section",
         "[Aplication]\napp.classpath=$APPDIR/hello.jar\napp.mainclass=Hello\n", withJar, 1, true,
         [](const Bundle& b) {
             return plus({"warning 1: unknown section [Aplication]: its lines are ignored; did "
                          "you mean [Application]?",
                          "warning 2: ignored: it belongs to the unknown section of line 1",
                          "warning 3: ignored: it belongs to the unknown section of line 1",
                          nothingToStart},
                         runtimeNotes(b));
         }},
        {"spaces in a header", "[ Application ]\napp.mainclass=Hello\n", noSetUp, 1, true,
         [](const Bundle& b) {
             // The name between the brackets is compared with its spaces, so " Application " is a
             // different section from "Application".
             return plus({"warning 1: unknown section [ Application ]: its lines are ignored; "
                          "did you mean [Application]?",
                          "warning 2: ignored: it belongs to the unknown section of line 1",
                          nothingToStart},
                         runtimeNotes(b));
         }},
        {"a property in the wrong case", "[Application]\napp.mainClass=Hello\n", noSetUp, 1, true,
         [](const Bundle& b) {
             return plus({"warning 2: unknown property \"app.mainClass\" is ignored; did you "
                          "mean \"app.mainclass\"?",
                          nothingToStart},
                         runtimeNotes(b));
         }},
        {"spaces around '='", "[Application]\napp.mainclass = Hello\n", noSetUp, 1, true,
         [](const Bundle& b) {
             // The name ends at '=', so its trailing space belongs to it and the property is an
             // unknown one. The suggestion adds a remark on spaces because the two names look
             // alike in print.
             return plus({"warning 2: unknown property \"app.mainclass \" is ignored; did you "
                          "mean \"app.mainclass\"? (spaces before '=' belong to the name)",
                          nothingToStart},
                         runtimeNotes(b));
         }},
        {"a byte-order mark", "\xEF\xBB\xBF[Application]\napp.mainclass=Hello\n", noSetUp, 1, true,
         [](const Bundle& b) {
             return plus({"error 1: the file begins with a UTF-8 byte-order mark: the launcher "
                          "reads \"[Application]\" as text, not as a section header; save the "
                          "file without the mark",
                          "warning 2: ignored: the byte-order mark hides the header of its "
                          "section",
                          nothingToStart},
                         runtimeNotes(b));
         }},
        {"no main class", "[Application]\napp.classpath=$APPDIR/hello.jar\n", withJar, 1, true,
         [](const Bundle& b) {
             return plus({jarNote(b, 2), nothingToStart}, runtimeNotes(b));
         }},
        {"no main class, but arguments", "[Application]\n[ArgOptions]\narguments=two words\n",
         noSetUp, 1, true,
         [](const Bundle& b) {
             // The whole value is one argument, so the JVM would look for a class named "two
             // words" and not for one named "two".
             return plus({"error -: nothing to start: [Application] has no app.mainclass, "
                          "app.mainjar or app.mainmodule, so the JVM takes the first argument, "
                          "\"two words\", for the main class"},
                         runtimeNotes(b));
         }},
        {"CRLF line ends", "[Application]\r\napp.mainclass=Hello\r\n", noSetUp, 1, true,
         [](const Bundle& b) {
             // The list ends without the class path error, although no class path is set: the
             // carriage return in the value is reported as the one error about the main class.
             return plus({"error 2: the value of app.mainclass ends in a carriage return (the "
                          "file has CRLF line ends): it is used as \"Hello\\r\"; save the file "
                          "with LF line ends"},
                         runtimeNotes(b));
         }},
        {"a space after the class name", "[Application]\napp.mainclass=Hello \n", noSetUp, 1, true,
         [](const Bundle& b) {
             return plus({"error 2: the value of app.mainclass ends with a space: it is used as "
                          "\"Hello \"; remove the spaces"},
                         runtimeNotes(b));
         }},
        {"text before the first section, a line without '=', a '#' comment",
         "hello\n[Application]\napp.mainclass=Hello\nHello\n# old\n"
         "app.classpath=$APPDIR/hello.jar\n",
         withJar, 0, true,
         [](const Bundle& b) {
             return plus({"warning 1: text before the first section header is ignored: "
                          "\"hello\"",
                          "warning 4: the line has no '=' and is ignored: \"Hello\"",
                          "warning 5: ignored: a comment starts with ';', not with '#'",
                          jarNote(b, 6)},
                         runtimeNotes(b));
         }},
        {"a repeated section",
         "[Application]\napp.classpath=$APPDIR/hello.jar\n"
         "[Application]\napp.mainclass=Hello\n",
         withJar, 1, true,
         [](const Bundle& b) {
             return plus({"warning 3: [Application] appears again: this block replaces the one "
                          "of line 1, whose properties are dropped (blocks are not merged)"},
                         plus(runtimeNotes(b), {noClassPath(4)}));
         }},
        {"a main class and a main jar",
         "[Application]\napp.mainclass=Hello\napp.mainjar=$APPDIR/hello.jar\n", withJar, 1, true,
         [](const Bundle& b) {
             return plus({"note 3: app.mainjar expands to \"" + b.app() + "/hello.jar\"",
                          "warning 2: more than one of app.mainmodule, app.mainclass and "
                          "app.mainjar: the JVM starts class \"Hello\" from app.mainclass, the "
                          "first of them on its command line, and the application gets "
                          "\"-jar\", \"" +
                              b.app() + "/hello.jar\" as its first arguments"},
                         plus(runtimeNotes(b), {noClassPath(2)}));
         }},
        {"missing files",
         "[Application]\napp.classpath=$APPDIR/a.jar:$APPDIR/b.jar\n"
         "app.mainjar=$APPDIR/hello.jar\napp.splash=$APPDIR/s.png\n",
         [](const Bundle& b) { writeFile(b.app() + "/b.jar", "jar"); }, 1, true,
         [](const Bundle& b) {
             // The value holds two entries parted by a colon and only b.jar exists, so one entry
             // is reported and not the whole path. A missing entry is a warning, as the JVM passes
             // over it, whereas a missing main jar stops the JVM and is an error.
             return plus({"note 2: app.classpath expands to \"" + b.app() + "/a.jar:" + b.app() +
                              "/b.jar\"",
                          "note 3: app.mainjar expands to \"" + b.app() + "/hello.jar\"",
                          "note 4: app.splash expands to \"" + b.app() + "/s.png\"",
                          "warning 2: class path entry \"" + b.app() + "/a.jar\" does not exist",
                          "error 3: main jar \"" + b.app() +
                              "/hello.jar\" does not exist: the JVM stops with \"Error: Unable "
                              "to access jarfile\"",
                          "warning 4: splash image \"" + b.app() +
                              "/s.png\" does not exist: the launcher leaves the splash screen "
                              "out"},
                         runtimeNotes(b));
         }},
        {"wildcards of a directory that is there and of one that is not",
         "[Application]\napp.classpath=$APPDIR/lib/*:$APPDIR/gone/*\napp.mainclass=Hello\n",
         [](const Bundle& b) {
             testing_support::writeJar(b.app() + "/lib/hello.jar",
                                       {{"Hello.class",
                                         testing_support::mainClassBytes("Hello", 61)}});
         },
         0, true,
         [](const Bundle& b) {
             // The entry of the absent directory is quoted with its '*', just as it stands on the
             // class path.
             return plus({"note 2: app.classpath expands to \"" + b.app() + "/lib/*:" + b.app() +
                              "/gone/*\"",
                          "warning 2: class path entry \"" + b.app() + "/gone/*\" does not exist"},
                         runtimeNotes(b));
         }},
        {"Info.plist names another executable", "[Application]\napp.mainclass=Hello\n",
         [](const Bundle& b) { writeFile(b.plist(), infoPlist("Helo")); }, 1, true,
         [](const Bundle& b) {
             // The launcher runs all the same, because launch() starts it by its path. It is macOS
             // that goes by the name in Info.plist when it opens the bundle.
             return plus({"error -: Contents/Info.plist names CFBundleExecutable \"Helo\", but "
                          "the launcher is \"Hello\": macOS starts Contents/MacOS/Helo"},
                         plus(runtimeNotes(b), {noClassPath(2)}));
         }},
        {"Info.plist that is a FIFO", "[Application]\napp.mainclass=Hello\n",
         [](const Bundle& b) {
             std::filesystem::remove(b.plist());
             // Opening a FIFO for reading waits for a writer, and none comes here. The doctor has
             // to look at the kind of file before it opens it, or this case would never end.
             ASSERT_EQ(0, ::mkfifo(b.plist().c_str(), 0644));
         },
         1, true,
         [](const Bundle& b) {
             return plus({"error -: Contents/Info.plist cannot be read: not a regular file"},
                         plus(runtimeNotes(b), {noClassPath(2)}));
         }},
        {"a configuration that is a FIFO", "",
         [](const Bundle& b) {
             std::filesystem::remove(b.cfg());
             ASSERT_EQ(0, ::mkfifo(b.cfg().c_str(), 0644));
         },
         1, false,
         [](const Bundle& b) {
             // Without the text of the configuration there is no runtime or main class to judge,
             // so this is the one finding. The case must not launch, as the launcher would wait on
             // the FIFO.
             return Strings{"error -: the configuration " + b.cfg() +
                            " is not a regular file: the launcher may wait for ever reading it"};
         }},
        {"a runtime library that is a FIFO", "[Application]\napp.mainclass=Hello\n",
         [](const Bundle& b) {
             std::filesystem::remove(b.firstLib());
             ASSERT_EQ(0, ::mkfifo(b.firstLib().c_str(), 0644));
         },
         1, false,
         [](const Bundle& b) {
             // The unusable library does not end the examination: the main class is still checked,
             // which gives the last error.
             return Strings{"note -: runtime directory " + b.runtime() +
                                ": the default, as [Application] has no app.runtime",
                            "error -: runtime library " + b.firstLib() +
                                " is not a regular file: the launcher may wait for ever loading "
                                "it",
                            noClassPath(2)};
         }},
        {"no Info.plist", "[Application]\napp.mainclass=Hello\n",
         [](const Bundle& b) { std::filesystem::remove(b.plist()); }, 1, true,
         [](const Bundle& b) {
             return plus({"error -: Contents/Info.plist is missing: macOS does not open the "
                          "bundle as an application"},
                         plus(runtimeNotes(b), {noClassPath(2)}));
         }},
        {"no configuration file", "", [](const Bundle& b) { std::filesystem::remove(b.cfg()); }, 1,
         false,
         [](const Bundle& b) {
             // The quoted text is the launcher's own message, and nothing after it is examined,
             // because the launcher gets no further either.
             return Strings{"error -: the launcher stops with: Error opening \"" + b.cfg() +
                            "\" file: No such file or directory"};
         }},
        {"a header without ']'", "[Application]\napp.mainclass=Hello\n[JavaOptions\n", noSetUp, 1,
         false,
         [](const Bundle& b) {
             return Strings{"error 3: the launcher stops with: Error parsing [" + b.cfg() +
                            "] file at 3: Missing ']' character"};
         }},
        {"a dangling link where the library should be", "[Application]\napp.mainclass=Hello\n",
         [](const Bundle& b) {
             std::filesystem::remove(b.firstLib());
             // The link exists and its target does not. The doctor tells this apart from a
             // candidate that is simply missing, which is what the second one is, and with neither
             // usable the search fails.
             symlinkTo(b.runtime() + "/gone.dylib", b.firstLib());
         },
         1, false,
         [](const Bundle& b) {
             return Strings{
                 "note -: runtime directory " + b.runtime() +
                     ": the default, as [Application] has no app.runtime",
                 "error -: runtime library candidate " + b.firstLib() +
                     " is a dangling link to \"" + b.runtime() + "/gone.dylib\"",
                 "note -: runtime library candidate " + b.secondLib() + " is missing",
                 "error -: no runtime library: the launcher fails with \"Failed to find JVM in "
                 "\"" +
                     b.runtime() + "\" directory.\"",
                 noClassPath(2)};
         }},
        {"the second candidate, after a dangling first",
         "[Application]\napp.classpath=$APPDIR/hello.jar\napp.mainclass=Hello\n",
         [](const Bundle& b) {
             // The dangling first candidate that is an error in the case before is a warning here,
             // since the second candidate works and the bundle starts.
             withJar(b);
             std::filesystem::remove(b.firstLib());
             // The target is relative to the link's directory, and the finding quotes it as the
             // link holds it, not as a full path.
             symlinkTo("gone.dylib", b.firstLib());
             copyFakeJli(b.secondLib());
         },
         0, true,
         [](const Bundle& b) {
             return Strings{jarNote(b, 2),
                            "note -: runtime directory " + b.runtime() +
                                ": the default, as [Application] has no app.runtime",
                            "warning -: runtime library candidate " + b.firstLib() +
                                " is a dangling link to \"gone.dylib\"",
                            "note -: runtime library " + b.secondLib() + ": " + hostLibrary()};
         }},
        {"a directory where the library should be", "[Application]\napp.mainclass=Hello\n",
         [](const Bundle& b) {
             std::filesystem::remove(b.firstLib());
             // A directory satisfies the launcher's test for existence, so it is chosen and the
             // second candidate is not tried; loading it then fails.
             makeDirs(b.firstLib());
         },
         1, false,
         [](const Bundle& b) {
             return Strings{"note -: runtime directory " + b.runtime() +
                                ": the default, as [Application] has no app.runtime",
                            "error -: runtime library " + b.firstLib() +
                                " is a directory: the launcher chooses it and cannot load it",
                            noClassPath(2)};
         }},
        {"not a library", "[Application]\napp.mainclass=Hello\n",
         [](const Bundle& b) {
             std::filesystem::remove(b.firstLib());
             writeFile(b.firstLib(), "#!/bin/sh\n");
         },
         1, false,
         [](const Bundle& b) {
             // The file is present and readable, so the doctor has to look at its first bytes to
             // see that it is a script.
             return Strings{"note -: runtime directory " + b.runtime() +
                                ": the default, as [Application] has no app.runtime",
                            "error -: runtime library " + b.firstLib() +
                                " is not a shared library (neither an ELF nor a Mach-O file): "
                                "the launcher cannot load it",
                            noClassPath(2)};
         }},
        {"two options in one java-options value",
         std::string(goodCfg) + "java-options=-Xmx512m -Dfoo=bar\n", withJar, 0, true,
         [](const Bundle& b) {
             // The argument is passed on whole, space included, and the launch comparison confirms
             // that the launcher does not split it. Hence a warning with the two lines that were
             // probably meant, and status 0.
             return plus({jarNote(b, 2),
                          "warning 6: java-options \"-Xmx512m -Dfoo=bar\" is one JVM argument, "
                          "which the JVM takes for one option; one option a line is probably "
                          "meant: java-options=-Xmx512m and java-options=-Dfoo=bar"},
                         runtimeNotes(b));
         }},
        {"a macro spelt with braces",
         "[Application]\napp.classpath=${APPDIR}/hello.jar\napp.mainclass=Hello\n", withJar, 1,
         true,
         [](const Bundle& b) {
             // The unreplaced text does not begin with '/', so the entry counts as relative as
             // well, which gives the second warning on the same line. As it is the only entry, the
             // closing error speaks of one entry and not of none of several.
             return plus({"warning 2: the value of app.classpath writes $APPDIR as \"${APPDIR}\": "
                          "the launcher replaces only $APPDIR, spelt just so, and leaves "
                          "\"${APPDIR}\" as it is",
                          "warning 2: class path entry \"${APPDIR}/hello.jar\" is relative: it is "
                          "resolved against the working directory, which is / when macOS opens "
                          "the bundle"},
                         plus(runtimeNotes(b),
                              {"error 2: the class path's one entry does not exist: the JVM finds "
                               "none of the application's classes"}));
         }},
        {"every class path entry missing",
         "[Application]\napp.classpath=$APPDIR/a.jar\napp.classpath=$APPDIR/b\n"
         "app.mainclass=Hello\n",
         noSetUp, 1, true,
         [](const Bundle& b) {
             return plus({"note 2: app.classpath expands to \"" + b.app() + "/a.jar\"",
                          "note 3: app.classpath expands to \"" + b.app() + "/b\"",
                          "warning 2: class path entry \"" + b.app() + "/a.jar\" does not exist",
                          "warning 3: class path entry \"" + b.app() + "/b\" does not exist"},
                         plus(runtimeNotes(b),
                              {"error 3: none of the class path's 2 entries exists: the JVM "
                               "finds none of the application's classes"}));
         }},
        {"a main class that its class directory does not hold",
         "[Application]\napp.classpath=$APPDIR/classes\napp.mainclass=Helo\n",
         [](const Bundle& b) {
             writeFile(b.app() + "/classes/Hello.class",
                       testing_support::mainClassBytes("Hello", 61));
         },
         1, true,
         [](const Bundle& b) {
             return plus({"note 2: app.classpath expands to \"" + b.app() + "/classes\""},
                         plus(runtimeNotes(b), {"error 3: main class \"Helo\" is not on the "
                                                "class path; did you mean Hello?"}));
         }},
        {"a jar on the class path that is no jar",
         std::string(goodCfg).replace(strlen("[Application]\n"), 0,
                                      "app.classpath=$APPDIR/other.jar\n"),
         [](const Bundle& b) {
             withJar(b);
             writeFile(b.app() + "/other.jar", "jar");
         },
         0, true,
         [](const Bundle& b) {
             // The JVM passes over an entry it cannot read, and hello.jar still has the main
             // class, so the bundle starts and the finding is a warning.
             return plus({"note 2: app.classpath expands to \"" + b.app() + "/other.jar\"",
                          jarNote(b, 3)},
                         plus(runtimeNotes(b),
                              {"warning 2: class path entry \"" + b.app() +
                               "/other.jar\" cannot be read as a jar (Unrecognized archive "
                               "format): the JVM passes over it"}));
         }},
        {"a jar on the class path that is a FIFO",
         std::string(goodCfg).replace(strlen("[Application]\n"), 0,
                                      "app.classpath=$APPDIR/other.jar\n"),
         [](const Bundle& b) {
             withJar(b);
             // As with the other FIFOs, an attempt to read this entry would wait for ever; the
             // reason in brackets differs from that of a file with the wrong content.
             ASSERT_EQ(0, ::mkfifo((b.app() + "/other.jar").c_str(), 0644));
         },
         0, true,
         [](const Bundle& b) {
             return plus({"note 2: app.classpath expands to \"" + b.app() + "/other.jar\"",
                          jarNote(b, 3)},
                         plus(runtimeNotes(b),
                              {"warning 2: class path entry \"" + b.app() +
                               "/other.jar\" cannot be read as a jar (not a regular file): the "
                               "JVM passes over it"}));
         }},
        {"a runtime without its JVM", goodCfg,
         [](const Bundle& b) {
             withJar(b);
             std::filesystem::remove_all(b.runtime() + "/Contents/Home/lib/server");
         },
         1, true,
         [](const Bundle& b) {
             return plus({jarNote(b, 2)},
                         plus(runtimeNotes(b),
                              {"error -: the runtime " + b.runtime() +
                               "/Contents/Home has no JVM library (lib/server/libjvm.so or "
                               "libjvm.dylib): its launcher library stops with \"missing "
                               "`server' JVM\""}));
         }},
        {"a runtime library cut short", "[Application]\napp.mainclass=Hello\n",
         [](const Bundle& b) {
             std::filesystem::remove(b.firstLib());
             // The first 40 bytes are enough to tell the format and the architecture, so the
             // description is the same as for the whole file, and the missing rest is reported
             // separately.
             writeFile(b.firstLib(), readFile(OSTREL_FAKEJLI).substr(0, 40));
         },
         1, false,
         [](const Bundle& b) {
             return Strings{"note -: runtime directory " + b.runtime() +
                                ": the default, as [Application] has no app.runtime",
                            "error -: runtime library " + b.firstLib() + " is " + hostLibrary() +
                                ", cut short (its headers reach past its end): the launcher "
                                "cannot load it",
                            noClassPath(2)};
         }},
        {"app.runtime names a Java home",
         "[Application]\napp.mainclass=Hello\napp.runtime=$ROOTDIR/jdk/Contents/Home\n",
         [](const Bundle& b) {
             // The library lies where a Java home has it, directly under lib. A runtime directory
             // needs Contents/Home in between, and that is the mistake under test.
             symlinkTo(OSTREL_FAKEJLI, b.bundleRoot() + "/jdk/Contents/Home/lib/libjli.dylib");
         },
         1, false,
         [](const Bundle& b) {
             const std::string home = b.bundleRoot() + "/jdk/Contents/Home";
             // The candidates show what the launcher makes of the value: it appends Contents/Home
             // to a path that already ends in it and looks there. The error before them gives the
             // value to write, which is the path without that ending.
             return Strings{
                 "note 3: app.runtime expands to \"" + home + "\"",
                 "note 3: runtime directory " + home + ": from app.runtime",
                 "error 3: runtime directory " + home +
                     " is a Java home itself (it holds "
                     "lib/libjli.dylib, not Contents/Home): write app.runtime=" +
                     b.bundleRoot() + "/jdk",
                 "note -: runtime library candidate " + home +
                     "/Contents/Home/lib/libjli.dylib is missing",
                 "note -: runtime library candidate " + home +
                     "/Contents/Home/lib/jli/libjli.dylib is missing",
                 "error 3: no runtime library: the launcher fails with \"Failed to find JVM in "
                 "\"" +
                     home + "\" directory.\"",
                 noClassPath(2)};
         }},
    };
    // The order within a round matters: the bundle is complete before setUp breaks it, and the
    // doctor looks at it before the launcher runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle(c.cfg);
        c.setUp(bundle);
        const tool::Diagnosis d = tool::Doctor(bundle.bundleRoot(), {}).examine();
        EXPECT_EQ(c.status, d.hasError() ? 1 : 0);
        const Strings expected = c.findings(bundle);
        EXPECT_EQ(expected, findingsOf(d));
        if (c.launches) {
            EXPECT_EQ(bundle.launch({}), d.jvmArgs);
        }
    }
}

// keys is put in as it stands, so a test can pass any XML, comments and CDATA sections included.
std::string plistOf(const std::string& keys) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + keys +
           "</dict>\n</plist>\n";
}

const char* const executableKey = "<key>CFBundleExecutable</key><string>Hello</string>\n";

// Info.plist read as a property list, in both forms and whatever valid XML it holds, and the
// keys that macOS reads besides the executable's name.
TEST_F(DoctorTest, ReadsInfoPlistAsAPropertyListAndChecksItsKeys) {
    // A bundle that starts: its only findings are about Info.plist.
    const std::string start =
        "[Application]\napp.classpath=$APPDIR/hello.jar\napp.mainclass=Hello\n";
    const auto appNotes = [](const Bundle& b) { return plus({jarNote(b, 2)}, runtimeNotes(b)); };
    const auto plist = [](const std::string& keys) {
        // The inner function runs after the outer one has returned, so it captures keys by value;
        // a reference would point to an argument that is gone.
        return [keys](const Bundle& b) { writeFile(b.plist(), plistOf(keys)); };
    };
    // Shared by the unusual but valid spellings of the name Hello: each must give the same notes
    // as a plain Info.plist and nothing more.
    const auto good = [appNotes](const Bundle& b) { return appNotes(b); };
    const Case cases[] = {
        {"a character reference", start,
         plist("<key>CFBundleExecutable</key><string>Hel&#108;o</string>"), 0, true, good},
        {"a CDATA section", start,
         plist("<key>CFBundleExecutable</key><string><![CDATA[Hello]]></string>"), 0, true, good},
        {"a commented-out key before the real one", start,
         plist("<!-- <key>CFBundleExecutable</key><string>Old</string> -->\n" +
               std::string(executableKey)),
         0, true, good},
        {"a binary Info.plist naming another executable", start,
         [](const Bundle& b) {
             // plistlib's {"CFBundleExecutable": "Helo"}.
             const unsigned char bytes[] = {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1,
                                            0x01, 0x02, 0x5f, 0x10, 0x12, 0x43, 0x46, 0x42, 0x75,
                                            0x6e, 0x64, 0x6c, 0x65, 0x45, 0x78, 0x65, 0x63, 0x75,
                                            0x74, 0x61, 0x62, 0x6c, 0x65, 0x54, 0x48, 0x65, 0x6c,
                                            0x6f, 0x08, 0x0b, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x25};
             // The length is passed along because the data contains zero bytes, at the first of
             // which a string made from the pointer alone would end.
             writeFile(b.plist(), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
         },
         1, true,
         [appNotes](const Bundle& b) {
             // The error names the executable found in the file, which shows that the binary form
             // is read and not merely recognised.
             return plus({"error -: Contents/Info.plist names CFBundleExecutable \"Helo\", but "
                          "the launcher is \"Hello\": macOS starts Contents/MacOS/Helo"},
                         appNotes(b));
         }},
        {"an Info.plist that cannot be parsed", start,
         [](const Bundle& b) {
             // The string element is never closed. The name Hello can be seen in the text, so a
             // search for it would pass; a real parse has to fail.
             writeFile(b.plist(), "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                                  "<string>Hello</dict></plist>");
         },
         1, true,
         [appNotes](const Bundle& b) {
             return plus({"error -: Contents/Info.plist cannot be parsed as a property list: it "
                          "is neither well-formed XML of a property list nor a binary one"},
                         appNotes(b));
         }},
        {"an Info.plist with a control character, which XML does not allow", start,
         [](const Bundle& b) { writeFile(b.plist(), infoPlist("Hello\x1b")); }, 1, true,
         [appNotes](const Bundle& b) {
             return plus({"error -: Contents/Info.plist cannot be parsed as a property list: it "
                          "holds U+001B on line 5, which XML 1.0 does not allow"},
                         appNotes(b));
         }},
        {"CFBundleExecutable that is no string", start,
         plist("<key>CFBundleExecutable</key><array><string>Hello</string></array>"), 1, true,
         [appNotes](const Bundle& b) {
             // The array holds the right name, yet macOS wants a string there. The type is checked
             // before the value, so the finding is about the array and not about a wrong name.
             return plus({"error -: Contents/Info.plist has CFBundleExecutable as an array, not "
                          "a string: it must name the launcher, \"Hello\""},
                         appNotes(b));
         }},
        {"icon files that are missing", start,
         [](const Bundle& b) {
             // Only pics.icns exists. The second document type names it as "pics" and gets no
             // finding, so a name without the extension counts as found.
             writeFile(b.bundleRoot() + "/Contents/Resources/pics.icns", "icns");
             writeFile(b.plist(),
                       plistOf(std::string(executableKey) +
                               "<key>CFBundleIconFile</key><string>Hello.icns</string>"
                               "<key>CFBundleDocumentTypes</key><array>"
                               "<dict><key>CFBundleTypeName</key><string>Notes</string>"
                               "<key>CFBundleTypeIconFile</key><string>notes</string></dict>"
                               "<dict><key>CFBundleTypeName</key><string>Pictures</string>"
                               "<key>CFBundleTypeIconFile</key><string>pics</string></dict>"
                               "<dict><key>CFBundleTypeIconFile</key><string>x.icns</string>"
                               "</dict></array>"));
         },
         0, true,
         [appNotes](const Bundle& b) {
             // A document type is called by its name where it has one. The last has none and is
             // called by its position counted from 1, hence "document type 3".
             return plus({"warning -: Contents/Info.plist names the icon file \"Hello.icns\" "
                          "(CFBundleIconFile), which Contents/Resources lacks: Finder shows the "
                          "application with a blank icon",
                          "warning -: document type \"Notes\" names the icon file \"notes\", "
                          "which Contents/Resources lacks: Finder shows its documents with a "
                          "blank icon",
                          "warning -: document type 3 names the icon file \"x.icns\", which "
                          "Contents/Resources lacks: Finder shows its documents with a blank "
                          "icon"},
                         appNotes(b));
         }},
        {"a URL scheme declared twice", start,
         plist(std::string(executableKey) +
               "<key>CFBundleURLTypes</key><array>"
               "<dict><key>CFBundleURLSchemes</key><array><string>hello</string>"
               "<string>other</string></array></dict>"
               "<dict><key>CFBundleURLSchemes</key><array><string>Hello</string>"
               "<string>hello</string></array></dict></array>"),
         0, true,
         [appNotes](const Bundle& b) {
             // "hello" occurs three times when case is ignored, and one warning covers them. It
             // quotes "Hello", the first repetition in the order of the file.
             return plus({"warning -: URL scheme \"Hello\" is declared more than once in "
                          "CFBundleURLTypes (schemes ignore case): macOS takes one of them"},
                         appNotes(b));
         }},
        {"document and URL types that are no arrays", start,
         plist(std::string(executableKey) + "<key>CFBundleDocumentTypes</key><dict/>"
                                            "<key>CFBundleURLTypes</key><string>hello</string>"),
         1, true,
         [appNotes](const Bundle& b) {
             // The two keys are checked independently, so the first wrong type does not hide the
             // second.
             return plus({"error -: Contents/Info.plist has CFBundleDocumentTypes as a "
                          "dictionary, not an array: macOS opens no documents with the "
                          "application",
                          "error -: Contents/Info.plist has CFBundleURLTypes as a string, not an "
                          "array: macOS opens no links with the application"},
                         appNotes(b));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle(c.cfg);
        // Each case names hello.jar on its class path, so the jar is written here once, and what
        // remains to be found concerns Info.plist alone.
        withJar(bundle);
        c.setUp(bundle);
        const tool::Diagnosis d = tool::Doctor(bundle.bundleRoot(), {}).examine();
        EXPECT_EQ(c.status, d.hasError() ? 1 : 0);
        EXPECT_EQ(c.findings(bundle), findingsOf(d));
        if (c.launches) {
            // The launcher does not depend on Info.plist, so it has to reach JLI_Launch in each of
            // these cases, even where the doctor reports an error.
            EXPECT_EQ(bundle.launch({}), d.jvmArgs);
        }
    }
}

// The launcher reads a configuration of any size; the doctor, which keeps a finding for each of
// its lines, examines none larger than its limit.
TEST_F(DoctorTest, AConfigurationLargerThanTheLimitIsNamedNotExamined) {
    const Bundle bundle(goodCfg);
    // The length of the text is the exact size of the file, which lets the test stand on both
    // sides of the limit: one byte less than the file refuses it, and a limit equal to its size
    // lets it through.
    const std::uintmax_t size = std::strlen(goodCfg);
    EXPECT_EQ((Strings{"error -: the configuration " + bundle.cfg() + " holds more than " +
                       std::to_string(size - 1) +
                       " bytes, more than the doctor examines: a configuration takes a few "
                       "kilobytes"}),
              findingsOf(
                  tool::Doctor(bundle.bundleRoot(), {}).configurationLimit(size - 1).examine()));
    const Strings examined =
        findingsOf(tool::Doctor(bundle.bundleRoot(), {}).configurationLimit(size).examine());
    // At the limit the result must be the same as without one. The check below guards against both
    // lists being a lone refusal, which would also be equal.
    EXPECT_EQ(findingsOf(tool::Doctor(bundle.bundleRoot(), {}).examine()), examined);
    EXPECT_LT(1u, examined.size());
}

// A report of many findings, written in pieces, holds each of them once.
TEST_F(DoctorTest, AReportOfManyFindingsHoldsEachOnce) {
    std::string cfg = "[Application]\napp.mainclass=Hello\n";
    // Each line sets a property that the doctor does not know, so each gives one warning, and the
    // different names make them different findings.
    for (int i = 0; i != 3000; ++i) {
        cfg += "x" + std::to_string(i) + "=\n";
    }
    const Bundle bundle(cfg);
    const Outcome outcome = runTool({"doctor", bundle.bundleRoot()});
    // This makes sure that the report is really long. In a short one, written in a single piece,
    // nothing could be lost or repeated.
    ASSERT_LT(100000u, outcome.err.size());
    std::size_t unknown = 0;
    for (const std::string& line : lines(outcome.err)) {
        unknown += line.find(": warning: unknown property \"x") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(3000u, unknown);
    // The first and the last occurrence of the summary's ending are the same one, so the summary
    // was written once.
    EXPECT_EQ(outcome.err.find(" warnings\n"), outcome.err.rfind(" warnings\n"));
}

// The property-list library recurses once a level of nesting as it frees what it read: on a
// main thread of a small stack the doctor still reports such a file instead of crashing.
TEST_F(DoctorTest, AnInfoPlistNestedDeepIsReportedOnASmallStack) {
    const Bundle bundle("[Application]\napp.mainclass=Hello\n");
    std::string nested = "<plist version=\"1.0\">";
    // Every array is opened before the first is closed, so the depth is 60000, far beyond the 64
    // levels that the doctor accepts.
    for (int i = 0; i != 60000; ++i) {
        nested += "<array>";
    }
    for (int i = 0; i != 60000; ++i) {
        nested += "</array>";
    }
    writeFile(bundle.plist(), nested + "</plist>");
    // The tool runs as a process of its own, as a crash here would end the test program and the
    // limit has to be in force before its stack is set up. The shell lowers its limit to 1024 KiB,
    // and exec hands it on. $0 and $1 carry the two paths, so the script needs no quoting of their
    // contents.
    const ProcessResult result =
        ChildProcess("/bin/sh")
            .args({"sh", "-c", "ulimit -s 1024 && exec \"$0\" doctor \"$1\"", OSTREL_TOOL,
                   bundle.bundleRoot()})
            .run();
    EXPECT_EQ(1, result.exitStatus) << describe(result);
    // An exit status of 1 alone would not show that the nesting was noticed; the text does, and it
    // tells this file from one that is malformed.
    EXPECT_NE(std::string::npos,
              result.err.find("error: Contents/Info.plist cannot be parsed as a property list: "
                              "it nests deeper than 64 levels\n"))
        << result.err;
}

TEST_F(DoctorTest, WrongUsageAndPathsThatAreNoBundle) {
    const Bundle bundle(goodCfg);
    const std::string tmp = bundle.dir().path();
    // The next lines lay out one wrong target for each refusal: a bundle without Contents/MacOS, a
    // launcher outside a bundle, a file of another name than the bundle's, a link to nothing, a
    // launcher that is a link, and a launcher that is a FIFO.
    makeDirs(tmp + "/Plain.app/Contents");
    writeFile(tmp + "/Loose/Hello", "x");
    writeFile(tmp + "/Empty.app/Contents/MacOS/Other", "x");
    symlinkTo(tmp + "/gone", tmp + "/dangling");
    symlinkTo(OSTREL_LAUNCHER, tmp + "/Linked.app/Contents/MacOS/Linked");
    makeDirs(tmp + "/Fifo.app/Contents/MacOS");
    // The execute bits are set, so that what is wrong with this launcher is the kind of file and
    // not its mode.
    ASSERT_EQ(0, ::mkfifo((tmp + "/Fifo.app/Contents/MacOS/Fifo").c_str(), 0755));
    const struct {
        tool::Arguments args;
        // The message without its frame: the text report puts "ostrel doctor: " before it, and the
        // JSON report wraps it in an object.
        std::string err;
    } cases[] = {
        {{"doctor"}, "missing BUNDLE_OR_LAUNCHER: see 'ostrel doctor --help'"},
        {{"doctor", "--jsn", bundle.bundleRoot()}, "unknown option '--jsn': did you mean --json?"},
        {{"doctor", "--quiet", bundle.bundleRoot()},
         "unknown option '--quiet': see 'ostrel doctor --help'"},
        {{"doctor", "--json=yes", bundle.bundleRoot()}, "--json takes no value: give --json alone"},
        {{"doctor", bundle.bundleRoot(), "one"},
         "one bundle at a time: 'one' follows '" + bundle.bundleRoot() +
             "'; put the launcher's arguments after --"},
        {{"doctor", tmp + "/nothing"}, "'" + tmp + "/nothing' does not exist"},
        {{"doctor", tmp + "/dangling"}, "'" + tmp + "/dangling' is a link to nothing"},
        {{"doctor", tmp + "/Plain.app"},
         "not a bundle: '" + tmp + "/Plain.app' has no Contents/MacOS directory"},
        {{"doctor", tmp + "/Empty.app"},
         "not a bundle: no launcher in '" + tmp +
             "/Empty.app/Contents/MacOS' (looked for "
             "'Empty')"},
        {{"doctor", tmp + "/Linked.app"},
         "not a bundle: '" + tmp + "/Linked.app/Contents/MacOS/Linked' is a link to '" +
             OSTREL_LAUNCHER +
             "', and the launcher finds its bundle from the path it runs as: "
             "make it a copy or a hard link"},
        {{"doctor", tmp + "/Fifo.app/Contents/MacOS/Fifo"},
         "not a bundle: the launcher '" + tmp +
             "/Fifo.app/Contents/MacOS/Fifo' is not a regular file"},
        {{"doctor", tmp + "/Loose/Hello"},
         "not a bundle: the launcher '" + tmp +
             "/Loose/Hello' does not lie in "
             "NAME.app/Contents/MacOS"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runTool(c.args);
        // Status 2 means that nothing was examined. A script can so tell a wrong call from a
        // bundle with errors, for which the status is 1.
        EXPECT_EQ(2, outcome.status) << c.err;
        EXPECT_EQ("", outcome.out) << c.err;
        EXPECT_EQ("ostrel doctor: " + c.err + "\n", outcome.err);
        // Asked for JSON, a script gets the refusal as one object as well.
        tool::Arguments json = c.args;
        // The option goes right after the command name, ahead of the faulty arguments. For the
        // case without arguments that position is the end of the list, where inserting is allowed
        // too.
        json.insert(json.begin() + 1, "--json");
        const Outcome asJson = runTool(json);
        EXPECT_EQ(2, asJson.status) << c.err;
        // The object goes to standard output and the plain message still to standard error, so a
        // script reads the one while a person sees the other.
        EXPECT_EQ("{\"error\": " + tool::jsonString(c.err) + "}\n", asJson.out);
        EXPECT_EQ("ostrel doctor: " + c.err + "\n", asJson.err);
    }
    const Outcome help = runTool({"doctor", "--help"});
    EXPECT_EQ(0, help.status);
    // A position of 0 means that the help text begins with the usage line; what follows it is left
    // open.
    EXPECT_EQ(0u, help.out.find("usage: ostrel doctor BUNDLE_OR_LAUNCHER [--json] [--check-jvm] "
                                "[--verbose] [-- ARG...]\n"));
    EXPECT_EQ("", help.err);
}

TEST_F(DoctorTest, JsonOnStandardOutputWithTheArgumentsAfterDashDash) {
    // This replaces the fixture's setting for the length of the test. The report must then show
    // the launcher's value, which is the old one, a colon and the application directory.
    const ScopedEnv libraryPath("DYLD_LIBRARY_PATH", "/opt/lib");
    const Bundle bundle(goodCfg);
    withJar(bundle);
    const std::string root = bundle.bundleRoot();
    const std::string app = bundle.app();
    std::string signing;
    // Signing findings come last in the report, so they are turned into JSON here and appended
    // after the runtime note. Each begins with the comma that parts it from the one before, and
    // where there are none the string stays empty.
    for (const tool::Finding& f : signingOf(root)) {
        signing += ",\n    {\"severity\": \"" + std::string(tool::severityName(f.severity)) +
                   "\", \"line\": null, \"message\": " + tool::jsonString(f.message) + "}";
    }
    // The bundle is given by its launcher here and not by its root. The first --json is the
    // doctor's; the one after -- is handed to the application and appears among the JVM arguments.
    const Outcome outcome =
        runTool({"doctor", "--json", bundle.launcher(), "--", "-psn_0_1", "x \"y\"", "--json"});
    EXPECT_EQ(0, outcome.status);
    EXPECT_EQ("", outcome.err);
    // The report is compared byte for byte, so the order of the keys and the layout are fixed as
    // well. Of the three arguments after --, -psn_0_1 is dropped, which is why the note counts 2
    // and the list ends with the other two.
    EXPECT_EQ("{\n"
              "  \"launcher\": \"" +
                  bundle.launcher() +
                  "\",\n"
                  "  \"bundleRoot\": \"" +
                  root +
                  "\",\n"
                  "  \"config\": \"" +
                  bundle.cfg() +
                  "\",\n"
                  "  \"runtimeDir\": \"" +
                  bundle.runtime() +
                  "\",\n"
                  "  \"jvmLibrary\": \"" +
                  bundle.firstLib() +
                  "\",\n"
                  "  \"jvmArgs\": [\n"
                  "    \"" +
                  bundle.launcher() +
                  "\",\n"
                  "    \"-classpath\",\n"
                  "    \"" +
                  app +
                  "/hello.jar\",\n"
                  "    \"-Dhello=1\",\n"
                  "    \"-Dostrel.app-path=" +
                  bundle.launcher() +
                  "\",\n"
                  "    \"Hello\",\n"
                  "    \"x \\\"y\\\"\",\n"
                  "    \"--json\"\n"
                  "  ],\n"
                  "  \"libraryPathVariable\": {\"name\": \"DYLD_LIBRARY_PATH\", \"value\": "
                  "\"/opt/lib:" +
                  app +
                  "\"},\n"
                  "  \"findings\": [\n"
                  "    {\"severity\": \"note\", \"line\": 2, \"message\": \"app.classpath expands "
                  "to \\\"" +
                  app +
                  "/hello.jar\\\"\"},\n"
                  "    {\"severity\": \"note\", \"line\": null, \"message\": \"the 2 arguments "
                  "after -- replace the configuration's arguments\"},\n"
                  "    {\"severity\": \"note\", \"line\": null, \"message\": \"runtime directory " +
                  bundle.runtime() +
                  ": the default, as [Application] has no app.runtime\"},\n"
                  "    {\"severity\": \"note\", \"line\": null, \"message\": \"runtime library " +
                  bundle.firstLib() + ": " + hostLibrary() + "\"}" + signing +
                  "\n"
                  "  ]\n"
                  "}\n",
              outcome.out);
    {
        // Arguments given replace the configured ones; they are not an expansion of them.
        const Bundle replaced(
            "[Application]\napp.mainclass=Hello\n[ArgOptions]\narguments=$APPDIR\n");
        // The configured argument is $APPDIR, whose expansion would bring a note of its own. None
        // is expected, because the given y takes its place before the values are used.
        const tool::Diagnosis d = tool::Doctor(replaced.bundleRoot(), {"y"}).examine();
        EXPECT_EQ(plus({"note -: the argument after -- replaces the configuration's arguments"},
                       plus(runtimeNotes(replaced), {noClassPath(2)})),
                  findingsOf(d));
        EXPECT_EQ(replaced.launch({"y"}), d.jvmArgs);
    }
    // The launcher drops -psn_ arguments too.
    EXPECT_EQ(bundle.launch({"-psn_0_1", "x \"y\"", "--json"}),
              tool::Doctor(root, {"-psn_0_1", "x \"y\"", "--json"}).examine().jvmArgs);
}

/// text with each byte written as two hex digits.
std::string hex(const std::string& text) {
    // The digits are lower case to match what Python's bytes.hex() prints, with which the result
    // is compared.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // A plain char may be signed, and a byte such as 0xff would then shift as a negative
        // number and index outside the digits. As an unsigned value it gives 15 and 15, "ff".
        const unsigned char u = static_cast<unsigned char>(c);
        out += digits[u >> 4];
        out += digits[u & 15];
    }
    return out;
}

// What a JSON reader makes of the report: every path as it is, but for the bytes that are no
// UTF-8, each of which JSON can only carry as U+FFFD.
TEST_F(DoctorTest, JsonOfABundleUnderAHostileNameReadsBackToItsPaths) {
    // The probe runs python3 through env in the same way as the real call below, so a missing
    // interpreter skips the test instead of failing it.
    const ProcessResult python =
        ChildProcess("/usr/bin/env").args({"env", "python3", "-c", "import json"}).run();
    if (python.exitStatus != 0) {
        GTEST_SKIP() << "no python3 to read JSON with: " << describe(python);
    }
    // The name has what JSON must escape, namely a quote, a backslash and a tab, and two bytes
    // that cannot occur in UTF-8 at all.
    const std::string odd = "quote\" back\\slash\ttab \xff\xfe end";
    const Bundle bundle(goodCfg, odd);
    withJar(bundle);
    const Outcome outcome = runTool({"doctor", "--json", bundle.bundleRoot()});
    ASSERT_EQ(0, outcome.status) << outcome.err;
    writeFile(bundle.dir() / "report.json", outcome.out);
    // A JSON library that shares no code with the doctor reads the report. The values are printed
    // as hex, so that neither the locale nor a special character in a path can disturb the
    // line-by-line comparison.
    const ProcessResult read =
        ChildProcess("/usr/bin/env")
            .args({"env", "python3", "-c",
                   "import json, sys\n"
                   "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                   "def show(name, value):\n"
                   "    print(name, value.encode('utf-8').hex())\n"
                   "for key in ('launcher', 'bundleRoot', 'config', 'runtimeDir', 'jvmLibrary'):\n"
                   "    show(key, d[key])\n"
                   "for i, arg in enumerate(d['jvmArgs']):\n"
                   "    show('jvmArgs[%d]' % i, arg)\n"
                   "show('libraryPath', d['libraryPathVariable']['value'])\n"
                   "for i, finding in enumerate(d['findings']):\n"
                   "    show('findings[%d]' % i, finding['message'])\n",
                   bundle.dir() / "report.json"})
            .run();
    ASSERT_EQ(0, read.exitStatus) << describe(read) << "\n" << outcome.out;

    const tool::Diagnosis d = tool::Doctor(bundle.bundleRoot(), {}).examine();
    const auto asRead = [](std::string text) {
        for (std::string::size_type at;
             (at = text.find_first_of("\xff\xfe")) != std::string::npos;) {
            // Each bad byte becomes its own U+FFFD, which is EF BF BD in UTF-8, so the two bytes
            // in the name give two of them. The replacement contains neither byte searched for, so
            // the loop ends.
            text.replace(at, 1, "\xef\xbf\xbd");
        }
        return hex(text);
    };
    std::string expected;
    // Writes a line just as the Python function of the same name does. The calls below must keep
    // to the order in which the script prints its values.
    const auto show = [&](const std::string& name, const std::string& value) {
        expected += name + " " + asRead(value) + "\n";
    };
    show("launcher", d.launcher);
    show("bundleRoot", d.bundleRoot);
    show("config", d.config);
    show("runtimeDir", d.runtimeDir.value_or(""));
    show("jvmLibrary", d.jvmLibrary.value_or(""));
    for (std::size_t i = 0; i != d.jvmArgs.size(); ++i) {
        show("jvmArgs[" + std::to_string(i) + "]", d.jvmArgs[i]);
    }
    show("libraryPath", d.libraryPathValue.value_or(""));
    for (std::size_t i = 0; i != d.findings.size(); ++i) {
        show("findings[" + std::to_string(i) + "]", d.findings[i].message);
    }
    // If the odd directory were missing from the path, the comparison below would still pass and
    // prove nothing.
    EXPECT_NE(std::string::npos, d.launcher.find(odd)) << "the paths are the odd ones";
    EXPECT_EQ(expected, read.out);
}

TEST_F(DoctorTest, TextReportOnStandardError) {
    const Bundle bundle("[Application]\napp.mainclass=Hello\r\n");
    std::string signing;
    std::string signingNotes;
    // The two notes about the runtime are there on each platform; signing notes are added to the
    // count as they are found.
    std::size_t notes = 2;
    for (const tool::Finding& f : signingOf(bundle.bundleRoot())) {
        const std::string line =
            std::string(tool::severityName(f.severity)) + ": " + f.message + "\n";
        signing += line;
        // signing collects what --verbose shows, and signingNotes what is shown without it, which
        // leaves out the findings of severity note. Those are only counted, for the summary line.
        signingNotes += f.severity == tool::Severity::Note ? "" : line;
        notes += f.severity == tool::Severity::Note ? 1 : 0;
    }
    // The variable is unset, so the value begins with a colon, after the empty old value. There is
    // no -classpath argument, as none is configured, and the carriage return in the class name is
    // shown as an escape so that it cannot upset the terminal's line.
    const std::string header = "launcher:     " + bundle.launcher() +
                               "\n"
                               "bundle root:  " +
                               bundle.bundleRoot() +
                               "\n"
                               "config:       " +
                               bundle.cfg() +
                               "\n"
                               "runtime:      " +
                               bundle.runtime() +
                               "\n"
                               "JVM library:  " +
                               bundle.firstLib() +
                               "\n"
                               "DYLD_LIBRARY_PATH=:" +
                               bundle.app() +
                               "\n"
                               "JVM arguments:\n"
                               "  [0] " +
                               bundle.launcher() +
                               "\n"
                               "  [1] -Dostrel.app-path=" +
                               bundle.launcher() +
                               "\n"
                               "  [2] Hello\\r\n"
                               "\n";
    // A finding with a line begins with the file and the number, in the form compilers use; the
    // notes further down have no line and begin with their severity.
    const std::string error = bundle.cfg() +
                              ":2: error: the value of app.mainclass ends in a carriage "
                              "return (the file has CRLF line ends): it is used as \"Hello\\r\"; "
                              "save the file with LF line ends\n";
    // Notes only when asked for: a large application has one for every value a macro expands.
    const Outcome outcome = runTool({"doctor", bundle.bundleRoot()});
    EXPECT_EQ(1, outcome.status);
    EXPECT_EQ("", outcome.out);
    // Without --verbose the notes are replaced by their number, so a reader knows that there is
    // more to see.
    EXPECT_EQ(header + error + signingNotes + "\n1 error, 0 warnings; --verbose shows " +
                  std::to_string(notes) + " notes\n",
              outcome.err);
    const Outcome verbose = runTool({"doctor", "--verbose", bundle.bundleRoot()});
    EXPECT_EQ(1, verbose.status);
    // With --verbose the notes stand in the doctor's order among the other findings, and the
    // summary no longer mentions them.
    EXPECT_EQ(header + error + "note: runtime directory " + bundle.runtime() +
                  ": the default, as [Application] has no app.runtime\n"
                  "note: runtime library " +
                  bundle.firstLib() + ": " + hostLibrary() + "\n" + signing +
                  "\n"
                  "1 error, 0 warnings\n",
              verbose.err);
}

// The classes that neither the application nor the runtime holds, found with no JDK and no
// jdeps: the application's class files scanned as ostrel bundle scans them, the runtime's
// packages read from its lib/modules. One warning for each group, in ostrel bundle's words; a
// note for each package, which --json has too. What cannot be looked at is a note.
TEST_F(DoctorTest, MissingClassesInAWarningForEachGroupWithoutAJdk) {
    const Bundle b(goodCfg);
    // The signatures of Store's two methods name five classes. String is in the runtime's image
    // and Store in the jar itself; Connection, Logger and LoggerFactoryBinder are in neither and
    // have to be reported.
    testing_support::writeJar(
        b.app() + "/hello.jar",
        {{"Hello.class", testing_support::mainClassBytes("Hello", 61)},
         {"app/Store.class",
          testing_support::classWithMethods(
              "app/Store", 61,
              {{0x0001, "open", "(Ljava/sql/Connection;Lorg/slf4j/Logger;)V"},
               {0x0001, "bind",
                "(Lorg/slf4j/spi/LoggerFactoryBinder;Lapp/Store;)Ljava/lang/String;"}})}});
    const std::string jar = "hello.jar";
    // The packages org.slf4j and org.slf4j.spi share a beginning and make one warning, with a note
    // for each. java.sql stands alone, so its warning names the package directly.
    const Strings missing = {
        "warning -: classes of package java.sql, which " + jar +
            " uses, are in neither the application nor the runtime: code that uses them fails "
            "with NoClassDefFoundError (an optional dependency that is left out is fine)",
        "note -: java.sql: Connection, used by app.Store (" + jar + ")",
        "warning -: classes of 2 packages under org.slf4j, which " + jar +
            " uses, are in neither the application nor the runtime: code that uses them fails "
            "with NoClassDefFoundError (an optional dependency that is left out is fine)",
        "note -: org.slf4j: Logger, used by app.Store (" + jar + ")",
        "note -: org.slf4j.spi: LoggerFactoryBinder, used by app.Store (" + jar + ")"};
    EXPECT_EQ(plus(plus({jarNote(b, 2)}, runtimeNotes(b)), missing),
              findingsOf(tool::Doctor(b.bundleRoot(), {}).examine()));

    const Outcome text = runTool({"doctor", b.bundleRoot()});
    EXPECT_EQ(0, text.status);
    // Without --verbose, the warnings alone, one after the other.
    EXPECT_NE(std::string::npos, text.err.find("\nwarning: " + missing[0].substr(11) +
                                               "\nwarning: " + missing[2].substr(11) + "\n"))
        << text.err;
    EXPECT_EQ(std::string::npos, text.err.find("Connection, used by")) << text.err;
    const Outcome json = runTool({"doctor", "--json", b.bundleRoot()});
    // The 8 characters cut off are "note -: ". JSON has the notes without --verbose, unlike the
    // text report.
    for (const std::string& note : {missing[1], missing[3], missing[4]}) {
        EXPECT_NE(std::string::npos,
                  json.out.find("{\"severity\": \"note\", \"line\": null, \"message\": " +
                                tool::jsonString(note.substr(8)) + "}"))
            << json.out;
    }

    // A module on the module path is looked at too.
    const Bundle modular("[Application]\napp.modulepath=$APPDIR/mods\napp.mainmodule=app\n");
    // The jar is a module with a descriptor and a main class, and its class Log refers to the
    // Logger that nothing provides. No class path is set, so the finding can come only from the
    // module path.
    testing_support::writeJar(
        modular.app() + "/mods/app.jar",
        {{"module-info.class", testing_support::moduleInfoBytes("app", {}, "app/Main")},
         {"app/Main.class", testing_support::mainClassBytes("app/Main", 61)},
         {"app/Log.class", testing_support::classWithMethods(
                               "app/Log", 61, {{0x0001, "to", "(Lorg/slf4j/Logger;)V"}})}});
    Strings slf4j;
    for (const std::string& finding :
         findingsOf(tool::Doctor(modular.bundleRoot(), {}).examine())) {
        // Only the findings about the missing package are kept, as this part does not concern what
        // else the doctor says of a modular bundle.
        if (finding.find("org.slf4j") != std::string::npos) {
            slf4j.push_back(finding);
        }
    }
    EXPECT_EQ((Strings{"warning -: classes of package org.slf4j, which app.jar uses, are in "
                       "neither the application nor the runtime: code that uses them fails with "
                       "NoClassDefFoundError (an optional dependency that is left out is fine)",
                       "note -: org.slf4j: Logger, used by app.Log (app.jar)"}),
              slf4j);

    // An image of a layout that ostrel does not read: the runtime's JVM may read it.
    std::string image = readFile(b.runtime() + "/Contents/Home/lib/modules");
    // One changed byte makes the image one that the doctor does not know. The outcome is a note
    // and not a warning, and the search for missing classes is left out rather than made with an
    // empty list of runtime classes.
    image[6] = 2;
    std::filesystem::remove(b.runtime() + "/Contents/Home/lib/modules");
    writeFile(b.runtime() + "/Contents/Home/lib/modules", image);
    EXPECT_EQ(plus(plus({jarNote(b, 2)}, runtimeNotes(b)),
                   {"note -: not looked for classes that neither the application nor the "
                    "runtime holds: the runtime's lib/modules is of a layout that ostrel does "
                    "not read, or its index is larger than 64 MiB"}),
              findingsOf(tool::Doctor(b.bundleRoot(), {}).examine()));

    // A class file that cannot be read hides what it uses.
    const Bundle damaged(goodCfg);
    // Hello.class stays readable, so the main class is found, and the file that cannot be read is
    // Store alone. Its uses are unknown, so the doctor says that it did not look instead of
    // reporting nothing missing.
    testing_support::writeJar(damaged.app() + "/hello.jar",
                              {{"Hello.class", testing_support::mainClassBytes("Hello", 61)},
                               {"app/Store.class", testing_support::classBytes(61)}});
    EXPECT_EQ(plus(plus({jarNote(damaged, 2)}, runtimeNotes(damaged)),
                   {"note -: 1 class files of " + damaged.app() +
                    "/hello.jar cannot be read (app.Store): not looked for classes that neither "
                    "the application nor the runtime holds there"}),
              findingsOf(tool::Doctor(damaged.bundleRoot(), {}).examine()));
}

TEST_F(DoctorTest, LauncherGivenThroughALink) {
    const Bundle bundle(goodCfg);
    withJar(bundle);
    const std::string link = bundle.dir() / "Hello";
    // The link lies outside the bundle and leads to the launcher in it. The doctor follows it and
    // reports the real paths; it refuses a link only where the launcher itself, inside
    // Contents/MacOS, is one.
    symlinkTo(bundle.launcher(), link);
    const tool::Diagnosis d = tool::Doctor(link, {}).examine();
    EXPECT_EQ(bundle.launcher(), d.launcher);
    EXPECT_EQ(bundle.bundleRoot(), d.bundleRoot);
    EXPECT_EQ(bundle.launch({}), d.jvmArgs);
}

/// An ELF shared library header for the architecture the launcher is not built for.
std::string foreignLibrary(std::string& architecture) {
    // The literal is split because a hex escape takes as many hex digits as follow it, and the E
    // of ELF is one.
    std::string bytes = "\x7F"
                        "ELF\x02\x01";
    // 64 bytes is the size of a 64-bit ELF header. What is not set below stays zero, so the header
    // points to no further tables and does not count as cut short.
    bytes.resize(64, '\0');
    if (hostArchitecture() == "x86-64") {
        architecture = "arm64";
        // Bytes 18 and 16 are the low bytes of the machine and the file type in a little-endian
        // ELF header: 0xB7 is arm64, 0x3E is x86-64, and type 3 is a shared object.
        bytes[18] = static_cast<char>(0xB7);
    } else {
        architecture = "x86-64";
        bytes[18] = 0x3E;
    }
    bytes[16] = 3;
    return bytes;
}

TEST_F(DoctorTest, LibrariesTheLauncherCannotLoad) {
    std::ifstream launcher(OSTREL_LAUNCHER, std::ios::binary);
    // The expected messages speak of an ELF launcher, so they hold only where the launcher is one.
    if (tool::readBinaryHeader(launcher).format != tool::BinaryHeader::Format::Elf) {
        GTEST_SKIP() << "the fixtures are ELF files, and the launcher is not one";
    }
    std::string foreign;
    const std::string foreignBytes = foreignLibrary(foreign);
    std::string universal = "\xCA\xFE\xBA\xBE";
    // The length is given because the literal contains zero bytes. In the big-endian header of a
    // universal file these eight bytes are a count of one architecture and the processor type of
    // x86-64.
    universal += std::string("\0\0\0\1\x01\0\0\x07", 8);
    universal.resize(48, '\0');
    const struct {
        const char* what;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"another architecture", foreignBytes,
         "is an ELF shared library for " + foreign + ", but the launcher is for " +
             hostArchitecture() + ": the launcher cannot load a library of another architecture"},
        {"another format", universal,
         "is a universal Mach-O file for x86-64 (file), but the launcher is an ELF executable "
         "for " +
             hostArchitecture() + ": the launcher cannot load it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle("[Application]\napp.mainclass=Hello\n");
        // The good copy from the constructor goes first, so that the made-up bytes stand in a new
        // file at the place of the first candidate.
        std::filesystem::remove(bundle.firstLib());
        writeFile(bundle.firstLib(), c.bytes);
        const tool::Diagnosis d = tool::Doctor(bundle.bundleRoot(), {}).examine();
        // Only the runtime directory gets its note. The library's own description is part of the
        // error, so the usual note about it is not made as well.
        EXPECT_EQ((Strings{"note -: runtime directory " + bundle.runtime() +
                               ": the default, as [Application] has no app.runtime",
                           "error -: runtime library " + bundle.firstLib() + " " + c.problem,
                           noClassPath(2)}),
                  findingsOf(d));
    }
}

TEST_F(DoctorTest, LaunchStepsThatFail) {
    {
        // The bundle lies under a directory named like a macro.
        const Bundle bundle(goodCfg, "$APPDIR");
        // The value $APPDIR/hello.jar expands to a path that contains $APPDIR again, because of
        // the directory's name, so expansion could never finish.
        const tool::Diagnosis d = tool::Doctor(bundle.bundleRoot(), {}).examine();
        EXPECT_EQ((Strings{"error -: macro expansion fails, and the launcher stops with: Failed "
                           "to expand macros in \"$APPDIR/hello.jar\": \"$APPDIR\" reappears in "
                           "its own expansion"}),
                  findingsOf(d));
        // The failure comes before the runtime is chosen and before any argument is built, so both
        // are left empty; the finding above is the only one.
        EXPECT_EQ(Strings(), d.jvmArgs);
        EXPECT_FALSE(d.runtimeDir);
    }
    {
        using namespace std::string_literals;
        // The s suffix makes a string of the literal's full length. As a plain C string the
        // configuration would end at the NUL, and the option would look harmless.
        const Bundle bundle("[Application]\napp.mainclass=Hello\n[JavaOptions]\n"
                            "java-options=-Da=1\0-Db=2\n"s);
        const Strings findings = findingsOf(tool::Doctor(bundle.bundleRoot(), {}).examine());
        ASSERT_FALSE(findings.empty());
        // The last finding is the one compared, as other findings come before it. The message
        // quotes the argument up to the NUL, the part a reader can recognise.
        EXPECT_EQ("error -: JVM argument 1 contains a NUL byte, after \"-Da=1\": the launcher "
                  "refuses to start the JVM",
                  findings.back());
        EXPECT_TRUE(bundle.launch({}).empty());
    }
}

/// A configuration of count lines drawn from the mistakes people make and from bytes nobody
/// means, the same for the same seed.
std::string mixedConfiguration(unsigned seed, int count) {
    static const char* const pieces[] = {
        "[Application]",
        "[ Application ]",
        "[Aplication]",
        "[JavaOptions]",
        "[ArgOptions]",
        "[Application",
        "\xEF\xBB\xBF[Application]",
        "app.mainclass=Hello",
        "app.mainClass=Hello",
        "app.mainclass = Hello",
        "app.mainclass=Hello\r",
        "app.mainclass=Hello ",
        "app.classpath=$APPDIR/a.jar:$APPDIR/b.jar",
        "app.mainjar=$APPDIR/hello.jar",
        "app.mainmodule=m/Hello",
        "app.modulepath=$ROOTDIR/mods",
        "app.runtime=$BINDIR/../rt",
        "app.splash=$APPDIR/s.png",
        "java-options=-Dx=1",
        "arguments=a\\=b",
        "app.mainclass",
        "=value",
        "; comment",
        "# comment",
        "",
        "   ",
        "\t=\t",
        "x\\0y=z",
        "\xff\xfe=\x80",
    };
    // The standard fixes the sequence of this generator. The remainder is used below instead of a
    // distribution, whose results may differ between libraries, so a seed named in a failure gives
    // the same file anywhere.
    std::mt19937 generator(seed);
    const std::size_t pieceCount = sizeof(pieces) / sizeof(pieces[0]);
    std::string text;
    for (int i = 0; i != count; ++i) {
        // One value more than there are pieces can come up, and that one stands for a line of
        // random bytes, 0 to 39 of them.
        const std::size_t pick = generator() % (pieceCount + 1);
        if (pick == pieceCount) {
            for (unsigned n = generator() % 40; n != 0; --n) {
                const char c = static_cast<char>(generator() & 0xFF);
                text += c == '[' ? '(' : c; // a broken header would stop the launcher at once
            }
        } else {
            text += pieces[pick];
        }
        text += '\n';
    }
    // Embedded NUL bytes count: the pieces are C strings, so they are spelt "\0" above.
    std::string::size_type at;
    // The piece spelt x\0y=z, with a backslash and a digit, becomes x, a NUL byte and y=z. Each
    // replacement takes away one backslash, so the loop ends.
    while ((at = text.find("\\0")) != std::string::npos) {
        text.replace(at, 2, std::string(1, '\0'));
    }
    return text;
}

// Whatever the file holds, the doctor reports without failing, its JSON has no raw control
// byte, and wherever the launcher gets as far as JLI_Launch the two agree on the arguments.
TEST_F(DoctorTest, MixedUpConfigurationsAgreeWithTheLauncher) {
    int launched = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Bundle bundle(mixedConfiguration(seed, 12));
        tool::Diagnosis d;
        // d is declared outside the macro so that it can be used after it. A throw ends the test
        // at once, as there would be nothing left to compare.
        ASSERT_NO_THROW(d = tool::Doctor(bundle.bundleRoot(), {}).examine());
        std::ostringstream json;
        d.writeJson(json);
        for (const char c : json.str()) {
            // Line breaks are part of the report's layout. Any other byte below 0x20 would have to
            // come from the configuration unescaped. The cast keeps bytes from 0x80 upward from
            // counting as negative.
            ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << json.str();
        }
        const Strings received = bundle.launch({});
        // Some mixtures stop the launcher early, for instance with a header that lacks its
        // bracket. Those are passed over here and still had to get through the doctor above.
        if (!received.empty()) {
            ++launched;
            EXPECT_EQ(received, d.jvmArgs);
        }
    }
    EXPECT_LT(10, launched) << "too few of the configurations reach JLI_Launch to compare";
}

} // namespace

namespace {

/// The findings about the start-up cache.
Strings cacheFindingsOf(const tool::Diagnosis& d) {
    Strings result;
    for (const std::string& finding : findingsOf(d)) {
        // The jars in the cache test are plain text, so the doctor has more to say of these
        // bundles. The filter keeps that out of the comparison.
        if (finding.find("start-up cache") != std::string::npos) {
            result.push_back(finding);
        }
    }
    return result;
}

} // namespace

TEST_F(DoctorTest, StartupCacheCheckedAgainstItsRecord) {
    // The option names the cache through a macro, so the doctor has to look at the expanded value
    // to find the file. The record is made with this configuration, whichever one the case itself
    // uses.
    const std::string cfg = std::string(goodCfg) + "java-options=-XX:AOTCache=$APPDIR/Hello.aot\n"
                                                   "java-options=-Xlog:aot*=off,cds*=off\n";
    const struct {
        const char* what;
        std::string cfg;
        std::function<void(const Bundle&)> change;
        // The expected texts hold % and @ in place of directories that are known only when the
        // bundle exists; the loop below puts them in. They are empty where the cache is good or
        // not used.
        Strings findings;
    } cases[] = {
        {"as it was made", cfg, noSetUp, {}},
        {"a dynamic archive as it was made",
         std::string(goodCfg) +
             "java-options=-XX:SharedArchiveFile=$ROOTDIR/Contents/runtime/Contents/Home/lib/"
             "server/classes.jsa:$APPDIR/Hello.aot\n",
         noSetUp,
         {}},
        {"no cache option", goodCfg, noSetUp, {}},
        {"the jar rebuilt",
         cfg,
         [](const Bundle& b) { writeFile(b.app() + "/hello.jar", "new"); },
         {"error -: the start-up cache \"%/Hello.aot\" is stale: app/hello.jar changed since it "
          "was made: the runtime may run the classes the cache holds instead (make the bundle "
          "again)"}},
        {"a jar added",
         std::string(goodCfg).replace(strlen("[Application]\n"), 0,
                                      "app.classpath=$APPDIR/more.jar\n") +
             "java-options=-XX:AOTCache=$APPDIR/Hello.aot\n",
         [](const Bundle& b) { writeFile(b.app() + "/more.jar", "more"); },
         {"warning -: the start-up cache \"%/Hello.aot\" is stale: app/more.jar was not on the "
          "class or module path when it was made (make the bundle again)"}},
        {"the jar gone",
         cfg,
         [](const Bundle& b) { std::filesystem::remove(b.app() + "/hello.jar"); },
         {"warning -: the start-up cache \"%/Hello.aot\" is stale: app/hello.jar was on the "
          "class or module path when it was made (make the bundle again)"}},
        {"another runtime",
         cfg,
         [](const Bundle& b) {
             // The text differs from the release file that the loop writes by one digit of the
             // version, which is enough to make the record disagree.
             writeFile(b.runtime() + "/Contents/Home/release", "JAVA_VERSION=\"25.0.4\"\n");
         },
         {"warning -: the start-up cache \"%/Hello.aot\" is stale: the runtime changed since it "
          "was made (runtime/Contents/Home/release); the runtime starts without it (make the "
          "bundle again)"}},
        {"the cache deleted",
         cfg,
         [](const Bundle& b) { std::filesystem::remove(b.app() + "/Hello.aot"); },
         {"warning -: the start-up cache \"%/Hello.aot\" does not exist: the application "
          "starts without it, slower than a bundle without a cache when it was an ahead-of-time "
          "cache (make the bundle again)"}},
        {"a record of another form",
         cfg,
         [](const Bundle& b) { writeFile(b.app() + "/Hello.aot.sha256", "x\n"); },
         {"warning -: the start-up cache's record cannot be checked: '%/Hello.aot.sha256': "
          "line 1 is not '<SHA-256 in hex>  <path>'"}},
        // None of these may stop the doctor: a FIFO waits for a writer, /dev/zero never ends.
        {"a record that is a FIFO",
         cfg,
         [](const Bundle& b) {
             // mkfifo fails where a file exists, so the good record goes first. The same holds for
             // the release file further down.
             std::filesystem::remove(b.app() + "/Hello.aot.sha256");
             ASSERT_EQ(0, ::mkfifo((b.app() + "/Hello.aot.sha256").c_str(), 0644));
         },
         {"warning -: the start-up cache's record cannot be checked: cannot read "
          "'%/Hello.aot.sha256': not a regular file"}},
        {"a record linked to /dev/zero",
         cfg,
         [](const Bundle& b) {
             std::filesystem::remove(b.app() + "/Hello.aot.sha256");
             // The link leads to a device that has no end. The doctor must judge the target and
             // not the link, and must do so before it reads.
             symlinkTo("/dev/zero", b.app() + "/Hello.aot.sha256");
         },
         {"warning -: the start-up cache's record cannot be checked: cannot read "
          "'%/Hello.aot.sha256': not a regular file"}},
        {"a runtime release file that is a FIFO",
         cfg,
         [](const Bundle& b) {
             const std::string release = b.runtime() + "/Contents/Home/release";
             std::filesystem::remove(release);
             ASSERT_EQ(0, ::mkfifo(release.c_str(), 0644));
         },
         {"warning -: the start-up cache's record cannot be checked: cannot read "
          "'@/Contents/Home/release': not a regular file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bundle bundle(c.cfg);
        // All files that the record may cover are in place before it is written, and the case
        // changes them only afterwards. Otherwise the record would describe the changed state and
        // nothing would be stale.
        writeFile(bundle.app() + "/hello.jar", "jar");
        writeFile(bundle.app() + "/more.jar", "more");
        writeFile(bundle.app() + "/Hello.aot", "cache");
        writeFile(bundle.runtime() + "/Contents/Home/release", "JAVA_VERSION=\"25.0.3\"\n");
        if (c.cfg.find("AOTCache") != std::string::npos ||
            c.cfg.find("SharedArchiveFile") != std::string::npos) {
            // The record of the bundle as the cache was made, before more.jar was named.
            const std::string text = readFile(bundle.cfg());
            // The record depends on the configuration, so the common one is put in place for the
            // moment of writing and the case's own text is restored after it. In the case of the
            // added jar this is what leaves more.jar out of the record.
            writeFile(bundle.cfg(), cfg);
            tool::cacheRecord::write(bundle.bundleRoot(), "Hello", "Hello.aot");
            writeFile(bundle.cfg(), text);
        }
        c.change(bundle);
        Strings expected;
        // The loop takes each finding by value, since the paths are written into it and the table
        // stays as it is.
        for (std::string finding : c.findings) {
            // % stands for Contents/app, @ for Contents/runtime.
            const std::string::size_type app = finding.find('%');
            if (app != std::string::npos) {
                finding.replace(app, 1, bundle.app());
            }
            const std::string::size_type runtime = finding.find('@');
            if (runtime != std::string::npos) {
                finding.replace(runtime, 1, bundle.runtime());
            }
            expected.push_back(finding);
        }
        // The remaining findings are dropped by the filter, so an empty list means no complaint
        // about the cache and not a faultless bundle.
        EXPECT_EQ(expected, cacheFindingsOf(tool::Doctor(bundle.bundleRoot(), {}).examine()));
    }
}

// Each long read of the doctor looks for a signal at its next entry, file or line, so that
// SIGINT ends it at once whatever it reads; the command then reports it as every command does,
// in JSON too when asked.
TEST_F(DoctorTest, ASignalStopsEachLongReadAtItsNextStep) {
    const testing_support::TempDir tmp;
    // Entries whose bytes it does not read: the signal is noticed between entries.
    const std::string jar = tmp / "jars/hello.jar";
    // The jar has two entries so that there is a next one to come to, and it lies in a directory
    // of its own so that this directory can serve as a module path.
    testing_support::writeJar(jar, {{"a.txt", "a"}, {"b.txt", "b"}});
    writeFile(tmp / "classes/Hello.class", testing_support::classBytes(61));
    writeFile(tmp / "app.cfg", goodCfg);
    const struct {
        const char* what;
        // Each read calls the function behind one part of the examination directly. Run through
        // the whole doctor, the first of them would end it and the others would stay untested.
        std::function<void()> read;
    } reads[] = {
        {"a jar's entries", [&] { tool::Jar::read(jar); }},
        {"a jar's chosen files",
         [&] {
             tool::Jar::readFiles(jar, {"b.txt"}, 1 << 20,
                                  [](const std::string&, const std::string*) {});
         }},
        {"a class directory", [&] { tool::checks::readContainer(tmp / "classes", 17, false); }},
        {"a class directory's scan", [&] { tool::checks::scanClasses(tmp / "classes", 17); }},
        {"a module path's jars", [&] { tool::checks::modulesOn({tmp / "jars"}, 17); }},
        {"the configuration's lines",
         [&] {
             tool::Diagnosis d;
             tool::CfgReport report(d);
             CfgFile::load(tmp / "app.cfg", report);
         }},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        {
            const tool::interrupts::Scope calm; // the outermost starts with no signal caught
            // A run without a signal comes first. It shows that the read works on these files, so
            // that the exception below can only be due to the signal.
            EXPECT_NO_THROW(r.read());
        }
        // The scope must exist before the signal is raised: with the default action in force,
        // SIGINT would end the test program.
        const tool::interrupts::Scope catching;
        ::raise(SIGINT);
        EXPECT_THROW(r.read(), tool::interrupts::Interrupted);
    }

    const Bundle bundle(goodCfg);
    withJar(bundle);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        // The signal is pending before the command starts, so the run is interrupted at the first
        // step that looks for one, and no part of a report may have been written by then.
        const tool::interrupts::Scope catching;
        ::raise(SIGINT);
        tool::Arguments args = {"doctor", bundle.bundleRoot()};
        if (json) {
            args.push_back("--json");
        }
        const Outcome outcome = runTool(args);
        // 128 plus the signal's number is how shells report a command that a signal ended; for
        // SIGINT, which is 2, that makes 130.
        EXPECT_EQ(128 + SIGINT, outcome.status);
        EXPECT_EQ(json ? "{\"error\": \"interrupted by SIGINT\"}\n" : "", outcome.out);
        EXPECT_EQ("ostrel doctor: interrupted by SIGINT\n", outcome.err);
    }
    const tool::interrupts::Scope forget; // the tests after this one start with none caught
}

// An argument file that cannot be read is the doctor's refusal too: a script that asked for
// JSON gets it as one object.
TEST_F(DoctorTest, AnArgumentFileItCannotReadIsRefusedInJsonToo) {
    const testing_support::TempDir tmp;
    // Neither the argument file nor the bundle Hello.app is created. The message is about the
    // argument file, so that one is read before the bundle is looked at.
    const std::string error = "argument file '" + (tmp / "bad.args") + "' not found (write @@" +
                              (tmp / "bad.args") + " for an argument that begins with '@')";
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        tool::Arguments args = {"doctor", "@" + (tmp / "bad.args"), tmp / "Hello.app"};
        if (json) {
            // --json stands after the unreadable file and must still be honoured, although the
            // arguments could not be expanded in full.
            args.push_back("--json");
        }
        const Outcome outcome = runTool(args);
        EXPECT_EQ(2, outcome.status);
        EXPECT_EQ(json ? "{\"error\": " + tool::jsonString(error) + "}\n" : "", outcome.out);
        // The prefix is "ostrel: " without the command's name, unlike the refusals that the doctor
        // itself makes.
        EXPECT_EQ("ostrel: " + error + "\n", outcome.err);
    }
    // After --, --json is the launcher's argument.
    const Outcome after = runTool({"doctor", "@" + (tmp / "bad.args"), "--", "--json"});
    // An empty standard output shows that no JSON object was written, so the --json after -- was
    // not taken for the doctor's option.
    EXPECT_EQ("", after.out);
}
