// The sample application bundled with a reduced runtime by the built ostrel, packaged as zip and
// tar.gz, unpacked elsewhere with unzip and tar and started there with no JDK on PATH: what a
// user who downloads the archive gets. Skipped without a JDK, and an archive without its tool.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Jdk.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::jvmProcess;
using testing_support::lines;
using testing_support::makeDirs;
using testing_support::readFile;

namespace {

using Strings = std::vector<std::string>;

// The program is given by path and argv carries its own first element, so callers repeat the
// program's name at the front of argv.
ProcessResult run(const std::string& program, Strings argv, const std::string& dir) {
    return jvmProcess(ChildProcess(program).args(argv)).cwd(dir).run();
}

bool have(const std::string& program) {
    // The shell's command -v exits with 0 when it finds the program. The name goes into the
    // command line unquoted, so it must be a plain word.
    return ChildProcess("/bin/sh").args({"sh", "-c", "command -v " + program}).run().exitStatus ==
           0;
}

TEST(PackageJdk, UnpackedArchivesStartTheApplicationWithNoJdkAround) {
    const std::string jdk = testing_support::findJdk();
    if (jdk.empty()) {
        GTEST_SKIP() << "no JDK found: set JAVA_HOME or put javac on PATH";
    }
    TempDir tmp;
    makeDirs(tmp / "classes");
    ProcessResult step =
        run(jdk + "/bin/javac", {"javac", "-d", tmp / "classes", OSTREL_HELLO_JAVA}, tmp.path());
    ASSERT_EQ(0, step.exitStatus) << describe(step);
    // The argument "packaged" is stored in the bundle here and comes back as arg[0] when the
    // launcher runs, which shows that the bundle's configuration survived the archive.
    step = run(OSTREL_TOOL,
               {OSTREL_TOOL, "bundle", "--name=Hello", "--dest=" + (tmp / "build/out"),
                "--runtime=" + jdk, "--input=" + (tmp / "classes"), "--main-class=Hello",
                "--arg=packaged"},
               tmp.path());
    ASSERT_EQ(0, step.exitStatus) << describe(step);
    EXPECT_EQ("runtime: ", step.err.substr(0, 9)) << step.err;

    // Each command ends where the archive's path belongs, since tar's -f takes the next argument
    // as its file.
    const struct {
        std::string format;
        Strings unpack;
    } formats[] = {{"zip", {"unzip", "-q"}}, {"tar.gz", {"tar", "-xzf"}}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        // A missing tool passes over its own format, and the other one is still tested.
        if (!have(f.unpack[0])) {
            std::cout << "skipped " << f.format << ": no " << f.unpack[0] << "\n";
            continue;
        }
        step = run(OSTREL_TOOL,
                   {OSTREL_TOOL, "package", tmp / "build/out/Hello.app", "--format", f.format,
                    "--dest", tmp / "dist"},
                   tmp.path());
        ASSERT_EQ(0, step.exitStatus) << describe(step);
        const std::string archive = tmp / ("dist/Hello." + f.format);
        // Standard output is the archive's path and a newline, nothing else, so a script can
        // capture it.
        ASSERT_EQ(archive + "\n", step.out);

        // Each format unpacks into a directory of its own, so the second cannot pass on files left
        // by the first.
        const std::string home = tmp / ("home-" + f.format);
        makeDirs(home);
        Strings unpack = f.unpack;
        unpack.push_back(archive);
        // Env finds the tool on PATH, and both tools unpack into the working directory, hence
        // cwd(home).
        const ProcessResult unpacked =
            ChildProcess("/usr/bin/env")
                .args([&] {
                    Strings argv = {"env"};
                    argv.insert(argv.end(), unpack.begin(), unpack.end());
                    return argv;
                }())
                .cwd(home)
                .run();
        ASSERT_EQ(0, unpacked.exitStatus) << describe(unpacked);
        const std::string app = home + "/Hello.app";
        ASSERT_TRUE(fs::is_directory(app));
        const std::string library = app + "/Contents/runtime/Contents/Home/lib/libjli.dylib";
        // The link is checked just when the runtime has libjli.so. A JDK whose library is
        // libjli.dylib itself has a regular file there.
        if (fs::exists(app + "/Contents/runtime/Contents/Home/lib/libjli.so")) {
            ASSERT_TRUE(fs::is_symlink(library)) << "the link is kept";
            EXPECT_EQ("libjli.so", fs::read_symlink(library).string());
        }

        // PATH names a directory that does not exist and JAVA_HOME is unset, so the launcher has
        // to find the runtime inside the bundle. The one argument given is argv[0], so the
        // "arguments: 1" below is the stored one.
        const ProcessResult started =
            jvmProcess(ChildProcess(app + "/Contents/MacOS/Hello").args({"Hello"}))
                .env("PATH", tmp / "nothing")
                .unsetEnv("JAVA_HOME")
                .cwd(home)
                .run();
        ASSERT_EQ(0, started.exitStatus) << describe(started);
        const Strings printed = lines(started.out);
        // Must stop the test when it fails, because the range below reaches three elements in.
        ASSERT_LE(3u, printed.size()) << started.out;
        EXPECT_EQ((Strings{"Hello from a bundled Java application", "arguments: 1",
                           "arg[0]: packaged"}),
                  Strings(printed.begin(), printed.begin() + 3));
        // The path is compared in canonical form, as the temporary directory may itself be reached
        // through a link. The newlines on both sides make the match a whole line.
        EXPECT_NE(std::string::npos,
                  started.out.find("\njava.home: " + fs::canonical(app).string() +
                                   "/Contents/runtime/Contents/Home\n"))
            << started.out;
    }
}

} // namespace
