// The reader of a runtime's lib/modules, on the installed JDKs' images and on damaged ones.

#include "formats/Jimage.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Jdk.h"
#include "JimageBytes.h"
#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::readFile;
using testing_support::jimageBytes;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

/// The modules that the MODULES line of a release file names, sorted.
Strings modulesOfRelease(const std::string& release) {
    const std::string::size_type at = release.find("\nMODULES=\"");
    Strings modules;
    if (at == std::string::npos) {
        return modules;
    }
    std::istringstream words(release.substr(at + 10, release.find('"', at + 10) - at - 10));
    for (std::string word; words >> word;) {
        modules.push_back(word);
    }
    std::sort(modules.begin(), modules.end());
    return modules;
}

/// "MODULE PACKAGE" for each package in internal form that holds a class of the image at home,
/// as the JDK's own file system of its image (jrt:) finds them.
std::set<std::string> classPackagesOf(const std::string& home, const TempDir& tmp) {
    writeFile(tmp / "ClassPackages.java", R"(
import java.net.URI;
import java.nio.file.*;
import java.util.stream.Stream;
public class ClassPackages {
    public static void main(String[] args) throws Exception {
        Path modules = FileSystems.getFileSystem(URI.create("jrt:/")).getPath("/modules");
        try (Stream<Path> files = Files.walk(modules)) {
            files.filter(p -> p.getNameCount() > 3 && p.toString().endsWith(".class"))
                .map(p -> p.getName(1) + " " + p.subpath(2, p.getNameCount() - 1))
                .distinct().forEach(System.out::println);
        }
    }
}
)");
    const testing_support::ProcessResult listed =
        testing_support::jvmProcess(testing_support::ChildProcess(home + "/bin/java"))
            .args({"java", tmp / "ClassPackages.java"})
            .run();
    EXPECT_EQ(0, listed.exitStatus) << testing_support::describe(listed);
    std::set<std::string> packages;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        packages.insert(line);
    }
    return packages;
}

} // namespace

// What jlink and the JDK's build wrote: the modules of the image are those its release names,
// the packages of their classes those that the JDK's own reader of its image finds.
TEST(Jimage, TheModulesAndPackagesOfTheInstalledJdksImages) {
    std::vector<std::string> homes = {testing_support::findJdk(), testing_support::findJdk(25)};
    homes.erase(std::remove(homes.begin(), homes.end(), std::string()), homes.end());
    if (homes.empty()) {
        GTEST_SKIP() << "no JDK found: set JAVA_HOME or put javac on PATH";
    }
    TempDir tmp;
    for (const std::string& home : homes) {
        SCOPED_TRACE(home);
        const tool::Jimage image = tool::Jimage::read(home + "/lib/modules");
        EXPECT_EQ("", image.fault);
        ASSERT_TRUE(image.known);
        EXPECT_EQ(modulesOfRelease(readFile(home + "/release")), image.modules);
        std::set<std::string> read;
        for (const auto& module : image.packages) {
            for (const std::string& package : module.second) {
                read.insert(module.first + " " + package);
            }
        }
        EXPECT_EQ(classPackagesOf(home, tmp), read);
    }
}

// Whatever the bytes, the reader gives a fault or modules named in the bytes, never a crash nor
// a read past them.
TEST(Jimage, DamagedImagesGiveAFaultOrModulesFromTheirBytes) {
    TempDir tmp;
    const std::string good =
        jimageBytes({"java.base", "java.sql", "jdk.net"}, {{"java.base", "java/lang/Object"},
                                                           {"java.base", "java/lang/String"},
                                                           {"java.sql", "java/sql/Driver"},
                                                           {"java.sql", "javax/sql/DataSource"}});
    writeFile(tmp / "modules", good);
    const tool::Jimage whole = tool::Jimage::read(tmp / "modules");
    EXPECT_EQ((Strings{"java.base", "java.sql", "jdk.net"}), whole.modules);
    EXPECT_EQ((std::map<std::string, std::set<std::string>>{{"java.base", {"java/lang"}},
                                                            {"java.sql", {"java/sql", "javax/sql"}},
                                                            {"jdk.net", {}}}),
              whole.packages);
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::filesystem::remove(tmp / "modules");
        writeFile(tmp / "modules", good.substr(0, length));
        EXPECT_NE("", tool::Jimage::read(tmp / "modules").fault) << length;
    }
    std::mt19937 random(5);
    for (int round = 0; round != 3000; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = good;
        for (int flips = 1 + static_cast<int>(random() % 4); flips != 0; --flips) {
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        // A new file each time: rewriting one in place makes ext4 flush it to the disk.
        std::filesystem::remove(tmp / "modules");
        writeFile(tmp / "modules", bytes);
        const tool::Jimage image = tool::Jimage::read(tmp / "modules");
        EXPECT_TRUE(image.fault.empty() || !image.known);
        for (const std::string& module : image.modules) {
            EXPECT_NE(std::string::npos, bytes.find(module + '\0')) << module;
        }
        for (const auto& module : image.packages) {
            EXPECT_TRUE(
                std::binary_search(image.modules.begin(), image.modules.end(), module.first));
            for (const std::string& package : module.second) {
                EXPECT_NE(std::string::npos, bytes.find(package + '\0')) << package;
            }
        }
    }
    EXPECT_EQ("it cannot be read", tool::Jimage::read(tmp / "none").fault);
}
