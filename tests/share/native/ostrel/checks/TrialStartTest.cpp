/*
 * Starts an application through a trial run with temporary Java options, and asks for the reason
 * when a launcher or its runtime library cannot run on this machine. The first test lays out a
 * small application directory whose launcher is a shell script, so the output shows the
 * configuration, arguments, environment and directory the launcher saw. The second hands over real
 * and hand-made binaries and compares the whole sentence that comes back. That sentence names the
 * host's own architecture, which is read from the test launcher's header, so the expected text
 * fits whichever ELF machine runs the test.
 */
#include "checks/TrialStart.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "formats/BinaryHeader.h"

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

std::string architectureOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return tool::readBinaryHeader(in).architectures();
}

} // namespace

TEST(TrialStart, OptionsForOneRunOnlyAndNoneOfTheCallersJvmVariables) {
    TempDir tmp;
    const std::string root = tmp / "Hello.app";
    const std::string cfg = root + "/Contents/app/Hello.cfg";
    const std::string text =
        "[Application]\napp.mainclass=Hello\n[JavaOptions]\njava-options=-Down=1\n";
    writeFile(cfg, text);
    const std::string launcher = root + "/Contents/MacOS/Hello";
    // The stand-in launcher shows what it would have started with.
    writeFile(launcher, "#!/bin/sh\ncat \"$(dirname \"$0\")/../app/Hello.cfg\"\n"
                        "echo \"args: $*\"; echo \"env: ${JAVA_TOOL_OPTIONS-unset} "
                        "${OSTREL_DEBUG-unset} ${CLASSPATH-unset}\"; pwd\n");
    ::chmod(launcher.c_str(), 0755);
    // Set in this process, where a child would inherit them: the script prints "unset" three times
    // only if the trial run takes them out of the launcher's environment.
    const ScopedEnv toolOptions("JAVA_TOOL_OPTIONS", "-Dshell=1");
    const ScopedEnv debug("OSTREL_DEBUG", "true");
    const ScopedEnv classPath("CLASSPATH", "/elsewhere");

    const tool::checks::TrialStart start =
        tool::checks::TrialStart(root, "Hello").javaOptions({"--dry-run"}).args({"a b"}).cwd("/");
    EXPECT_EQ(launcher + " 'a b'", start.commandLine());
    const tool::ProcessResult result = start.run();
    ASSERT_TRUE(result.succeeded()) << result.status() << result.err;
    // The trial option stands before the file's own java-options line, and "a b" arrives as one
    // argument. The last line is the script's pwd, which follows cwd("/").
    EXPECT_EQ("[Application]\napp.mainclass=Hello\n[JavaOptions]\njava-options=--dry-run\n"
              "java-options=-Down=1\nargs: a b\nenv: unset unset unset\n/\n",
              result.out);
    EXPECT_EQ(text, readFile(cfg)) << "the configuration is as it was";
}

TEST(TrialStart, ALauncherOrLibraryForAnotherMachineIsNotStarted) {
    TempDir tmp;
    // An empty answer means startable. This pair, made for the host, is the baseline; each later
    // check replaces one of the two, so the sentence must blame the replaced one.
    EXPECT_EQ("", tool::checks::whyNotStartableHere(OSTREL_LAUNCHER, OSTREL_FAKEJLI));
    writeFile(tmp / "script", "#!/bin/sh\n");
    EXPECT_EQ("its launcher is neither an ELF nor a Mach-O file",
              tool::checks::whyNotStartableHere(tmp / "script", OSTREL_FAKEJLI));
    // A thin Mach-O dynamic library for arm64, and an ELF one of the other architecture.
    std::string macho = std::string("\xCF\xFA\xED\xFE\x0C\x00\x00\x01\0\0\0\0\x06\0\0\0", 16);
    macho.resize(32, '\0');
    writeFile(tmp / "libjli.dylib", macho);
    std::ifstream self(OSTREL_LAUNCHER, std::ios::binary);
    const tool::BinaryHeader host = tool::readBinaryHeader(self);
    if (host.format != tool::BinaryHeader::Format::Elf) {
        GTEST_SKIP() << "the machine's own files are no ELF files";
    }
    EXPECT_EQ("its runtime library is a Mach-O dynamic library for arm64, and this machine runs "
              "ELF files for " +
                  architectureOf(OSTREL_LAUNCHER),
              tool::checks::whyNotStartableHere(OSTREL_LAUNCHER, tmp / "libjli.dylib"));
    // The literal is split after \x7F because a hex escape takes every hex digit that follows, and
    // the E of ELF is one.
    std::string elf = "\x7F"
                      "ELF\x02\x01";
    elf.resize(64, '\0');
    elf[16] = 3;
    // Picks the architecture the host does not have: on x86-64 the file claims arm64, on any other
    // host x86-64.
    const bool onX86 = architectureOf(OSTREL_LAUNCHER) == "x86-64";
    elf[18] = static_cast<char>(onX86 ? 0xB7 : 0x3E);
    writeFile(tmp / "launcher", elf);
    EXPECT_EQ(std::string("its launcher is an ELF shared library for ") +
                  (onX86 ? "arm64" : "x86-64") + ", and this machine runs ELF files for " +
                  architectureOf(OSTREL_LAUNCHER),
              tool::checks::whyNotStartableHere(tmp / "launcher", OSTREL_FAKEJLI));
}
