/*
 * Checks that a launcher configuration is written as exact text, that a copy with more JVM options
 * leaves its source unchanged, and that a configuration whose values would read back differently
 * is refused with std::runtime_error. sample() supplies the values for all three tests, with
 * characters that mean something in the file format. Each test writes into a TempDir of its own
 * and compares the text of the file or the message of the exception.
 */
#include "config/AppConfig.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::readFile;

namespace {

tool::AppConfig sample() {
    tool::AppConfig config;
    config.version = "1.2";
    config.classPath = {"$APPDIR/a.jar", "$APPDIR/b c"};
    config.modulePath = "$APPDIR/m1.jar:$APPDIR/mods";
    config.mainModule = "app/app.Main";
    // These values hold a second '=', a backslash, a leading ';' and a leading '['. They are
    // written unescaped, as the text after the first '=' of a line is taken whole.
    config.javaOptions = {"-Dk=a=b", "-Dx=\\=y", ";not a comment", "[not a section]"};
    // The empty argument becomes the line "arguments=" and the other keeps its outer spaces, so
    // neither dropping nor trimming goes unnoticed.
    config.arguments = {"", " spaced "};
    return config;
}

TEST(AppConfigTest, WritesOneValueALineAndReadsEveryValueBack) {
    TempDir tmp;
    tool::writeConfiguration(tmp / "App.cfg", sample());
    EXPECT_EQ("[Application]\n"
              "app.version=1.2\n"
              "app.classpath=$APPDIR/a.jar\n"
              "app.classpath=$APPDIR/b c\n"
              "app.modulepath=$APPDIR/m1.jar:$APPDIR/mods\n"
              "app.mainmodule=app/app.Main\n"
              "\n"
              "[JavaOptions]\n"
              "java-options=-Dk=a=b\n"
              "java-options=-Dx=\\=y\n"
              "java-options=;not a comment\n"
              "java-options=[not a section]\n"
              "\n"
              "[ArgOptions]\n"
              "arguments=\n"
              "arguments= spaced \n",
              readFile(tmp / "App.cfg"));
}

TEST(AppConfigTest, WithJavaOptionsAddsAfterItsOwnAndLeavesTheOriginal) {
    TempDir tmp;
    const tool::AppConfig config = sample();
    const tool::AppConfig training = config.withJavaOptions({"-Xshare:dump", "-Dz=1"});
    EXPECT_EQ(4u, config.javaOptions.size());
    EXPECT_EQ((std::vector<std::string>{"-Dk=a=b", "-Dx=\\=y", ";not a comment", "[not a section]",
                                        "-Xshare:dump", "-Dz=1"}),
              training.javaOptions);
    tool::writeConfiguration(tmp / "App.cfg", training);
    EXPECT_NE(std::string::npos,
              readFile(tmp / "App.cfg").find("java-options=-Xshare:dump\njava-options=-Dz=1\n"));
}

TEST(AppConfigTest, RefusesAConfigurationTheLauncherWouldReadOtherwise) {
    TempDir tmp;
    const struct {
        const char* what;
        tool::AppConfig config;
        std::string message;
    } cases[] = {
        {"a line break", sample().withJavaOptions({"-Da=1\n-Db=2"}),
         "the launcher reads other values from " + (tmp / "App.cfg") +
             " than were written, in [JavaOptions]"},
        {"a class path entry with a line break",
         [] {
             tool::AppConfig config = sample();
             // Written out, this one entry would become two lines, the second setting
             // app.mainclass. The value lies in [Application], so the expected message names that
             // section.
             config.classPath.push_back("x\napp.mainclass=Evil");
             return config;
         }(),
         "the launcher reads other values from " + (tmp / "App.cfg") +
             " than were written, in [Application]"},
    };
    for (const auto& c : cases) {
        try {
            tool::writeConfiguration(tmp / "App.cfg", c.config);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.message, e.what()) << c.what;
        }
    }
    try {
        // Nothing creates the directory "none" in the fresh TempDir, so the file cannot be opened
        // and the message is about writing.
        tool::writeConfiguration(tmp / "none/App.cfg", sample());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("cannot write " + (tmp / "none/App.cfg"), e.what());
    }
}

} // namespace
