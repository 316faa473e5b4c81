/*
 * Follows a launch from the configuration to the call into the Java runtime's launcher library. A
 * Jvm turns a CfgFile into a command line and exports it as a handle; the functions of the API
 * table size and fill one contiguous block from that handle; jvmLauncherStartJvm passes the
 * block's arguments to JLI_Launch. The launch tests load a fake library whose record file shows
 * what arrived. A handle has to be closed once, either by closeHandle or by
 * jvmLauncherCreateJvmlLauncherData, which consumes it. Logger, environment variables and SpyTable
 * counters are shared by the whole process, so their setup belongs to each test.
 */
#include "JvmLauncher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CfgFile.h"
#include "Dll.h"
#include "ErrorHandling.h"
#include "ErrorPosition.h"
#include "FakeJliRecord.h"
#include "LoaderSupport.h"
#include "Log.h"
#include "LogCapture.h"
#include "SpyTable.h"
#include "SysInfo.h"
#include "TestSupport.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::StartsWith;
using testing_support::CaptureStderr;
using testing_support::DefaultLoggerCapture;
using testing_support::errorOf;
using testing_support::hideLineNumbers;
using testing_support::isLibraryLoaded;
using testing_support::lines;
using testing_support::makeDirs;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::SpyTable;
using testing_support::TempDir;
using testing_support::writeFile;
using namespace std::string_literals;

namespace {

// The build supplies both paths as macros. The first library exports the recording JLI_Launch; the
// second can be loaded but has no such function, which separates a failed symbol lookup from a
// failed load.
const std::string fakeJli = OSTREL_FAKEJLI;
const std::string noJli = OSTREL_NOJLI;

// The parameter type matters: streaming an unsigned char pointer directly would print the bytes it
// points to as text, while the conversion to const void* prints the address.
std::string addressText(const void* address) {
    std::ostringstream text;
    text << address;
    return text.str();
}

/// "<level> <function>: <message>" of each captured event of this source file, in order.
std::vector<std::string> launcherEntries(const DefaultLoggerCapture& log) {
    std::vector<std::string> result;
    for (const LogEvent& event : log.events()) {
        // Other sources log to the same default logger; filtering by file keeps their messages
        // from breaking the exact lists that the tests expect.
        if (event.sourceFile == "JvmLauncher.cpp") {
            result.push_back(event.levelName + " " + event.sourceFunction + ": " + event.message);
        }
    }
    return result;
}

// Sets the fields directly, without a configuration, so a test can hold strings such as an empty
// path or an argument with a NUL byte. The first argument takes the place of the launcher's own
// path.
std::unique_ptr<Jvm> makeJvm(const std::string& libraryPath, const std::vector<std::string>& args) {
    auto jvm = std::make_unique<Jvm>();
    jvm->setLibraryPath(libraryPath);
    for (const std::string& arg : args) {
        jvm->appendArgument(arg);
    }
    return jvm;
}

/// The block as its layout prescribes it for the given start address: header, path, pointer
/// array right behind the path's NUL, texts back to back.
std::vector<unsigned char> expectedBlock(const unsigned char* base, const std::string& path,
                                         const std::vector<std::string>& args,
                                         unsigned char padding) {
    // The header is 24 bytes: the path pointer at 0, the 32-bit argc at 8, four bytes of padding
    // at 12 and the argv pointer at 16. This assumes 8-byte pointers.
    std::vector<unsigned char> block(24, 0);
    // Takes an offset instead of a pointer because the vector may move when it grows. Copying
    // bytes is needed as the pointer array starts wherever the path ends, often at an unaligned
    // offset such as 27.
    const auto putPointer = [&block](std::size_t at, const void* pointer) {
        std::memcpy(block.data() + at, &pointer, sizeof(pointer));
    };
    const int32_t argc = static_cast<int32_t>(args.size());
    std::memcpy(block.data() + 8, &argc, sizeof(argc));
    // The padding is expected to hold whatever the buffer held before, so the caller passes its
    // fill byte.
    std::memset(block.data() + 12, padding, 4);
    // Pointers are computed from the address of the real block, not of this vector, since the
    // result is compared byte for byte with that block.
    putPointer(0, base + 24);
    block.insert(block.end(), path.begin(), path.end());
    block.push_back(0);
    const std::size_t argvOffset = block.size();
    putPointer(16, base + argvOffset);
    // One slot more than there are arguments; the last one stays zero and is the null that ends
    // argv.
    block.resize(block.size() + 8 * (args.size() + 1), 0);
    for (std::size_t i = 0; i != args.size(); ++i) {
        // The pointer is stored before the text is appended, while the size of the block is still
        // the offset at which that text will start. For "/l" and "x" that is 24 + 3 + 16 = 43.
        putPointer(argvOffset + 8 * i, base + block.size());
        block.insert(block.end(), args[i].begin(), args[i].end());
        block.push_back(0);
    }
    return block;
}

const JvmLauncherApiTable& api() {
    return *jvmLauncherGetAPI();
}

/// A launcher handle for a Jvm with these fields; closed when the owner goes.
struct Handle {
    // The Jvm is a temporary that is gone once the handle is initialized, so each test that uses a
    // Handle also relies on the exported data not depending on the Jvm.
    Handle(const std::string& path, const std::vector<std::string>& args)
        : handle(makeJvm(path, args)->exportLauncher()) {}
    // A handle held here must not be given to jvmLauncherCreateJvmlLauncherData as well, because
    // that function closes what it receives. For the same reason a Handle must not be copied.
    ~Handle() { api().closeHandle(handle); }
    JvmlLauncherHandle handle;
};

// The block is one C allocation with path, pointers and texts inside, so a single free releases
// everything and delete would be wrong.
struct FreeBlock {
    void operator()(JvmlLauncherData* block) const { std::free(block); }
};
typedef std::unique_ptr<JvmlLauncherData, FreeBlock> BlockPtr;

/// What FakeJli records, line by line, for one call with these arguments.
std::vector<std::string> fakeJliRecord(const std::vector<std::string>& args) {
    // Splitting into lines makes a mismatch name the parameter that differs instead of printing
    // two long strings.
    return lines(fakejli::record(args));
}

/// Tests that start the fake runtime library: every call appends its record to a fresh file.
class JvmLaunchTest : public testing::Test {
protected:
    // Giving a ScopedEnv a name without a value unsets the variable, so a result or debug setting
    // in the environment of the test run can't change the outcome. Tests that need one of them add
    // their own ScopedEnv on top.
    JvmLaunchTest()
        : recordFile(fakejli::recordVariable, dir / "record"),
          result(fakejli::resultVariable),
          debug("OSTREL_DEBUG") {}

    // Gives an empty list when JLI_Launch was not called and no record file exists; the tests for
    // refused launches rely on that.
    std::vector<std::string> recorded() const { return lines(readFile(dir / "record")); }

    // Must stay declared before recordFile, whose initial value is a path inside this directory;
    // members are initialized in order of declaration.
    TempDir dir;
    ScopedEnv recordFile;
    ScopedEnv result;
    ScopedEnv debug;
};

} // namespace

// ---- Jvm: fields, trace lines, command line from the configuration ----

TEST(Jvm, ConstructionAndDestructionAreTracedWithTheAddress) {
    DefaultLoggerCapture log;
    // The optional lets the test end the object's life inside the capture, so the destructor's
    // trace line is seen too. The address has to be taken before reset.
    std::optional<Jvm> jvm;
    jvm.emplace();
    const std::string address = addressText(&*jvm);
    jvm.reset();
    EXPECT_THAT(launcherEntries(log), ElementsAre("TRACE Jvm: Jvm(" + address + ")::Jvm()",
                                                  "TRACE ~Jvm: Jvm(" + address + ")::~Jvm()"));
}

namespace {

typedef CfgFile::Id<CfgFile::SectionNameTag> Section;
typedef CfgFile::Id<CfgFile::PropertyNameTag> Property;

struct Setting {
    Section section;
    Property property;
    std::vector<std::string> values;
};

/// Stands for "-Dostrel.app-path=" and the path of the running executable.
const char* const AppPath = "<app-path>";

// One configuration and the arguments it must add. The launcher path is left out of the expected
// list, since the test puts it in front for each case.
struct CommandLineCase {
    const char* name;
    std::vector<Setting> settings;
    std::vector<std::string> expected; // behind the launcher path
};

} // namespace

TEST(Jvm, CommandLineFollowsTheConfiguration) {
    using namespace SectionName;
    using namespace PropertyName;
    // The order of the result is fixed by the launcher, not by the order of the settings: module
    // path, class path, Java options, the app path property, then -m, main class, -jar and the
    // arguments. Lists are handled differently: module paths give one option pair per value, class
    // path values are joined with ':', and the main module, class and jar use their last value.
    // Jar paths and options are passed on as they are, with no splitting at spaces.
    const CommandLineCase cases[] = {
        {"no section at all", {}, {AppPath}},
        {"the documented example",
         {{Application, classpath, {"/A.app/Contents/app/a.jar", "/A.app/Contents/app/b.jar"}},
          {Application, mainclass, {"com.example.Main"}},
          {JavaOptions, javaOptions, {"-Xmx512m", "-Dfoo=bar"}}},
         {"-classpath", "/A.app/Contents/app/a.jar:/A.app/Contents/app/b.jar", "-Xmx512m",
          "-Dfoo=bar", AppPath, "com.example.Main"}},
        {"one module path pair per value, before the class path",
         {{Application, classpath, {"a.jar"}}, {Application, modulepath, {"m1", "m2"}}},
         {"--module-path", "m1", "--module-path", "m2", "-classpath", "a.jar", AppPath}},
        {"a Java option with spaces stays one element",
         {{JavaOptions, javaOptions, {"-Dx=a b", ""}}},
         {"-Dx=a b", "", AppPath}},
        {"module, class and jar: -m, the class, -jar, each from the last value",
         {{Application, mainjar, {"old.jar", "app.jar"}},
          {Application, mainclass, {"com.example.Main"}},
          {Application, mainmodule, {"mod/com.example.Main"}}},
         {AppPath, "-m", "mod/com.example.Main", "com.example.Main", "-jar", "app.jar"}},
        {"arguments come last, in order, empty ones kept",
         {{ArgOptions, arguments, {"b", "", "a b"}}, {Application, mainjar, {"app.jar"}}},
         {AppPath, "-jar", "app.jar", "b", "", "a b"}},
        {"empty value lists add nothing",
         {{ArgOptions, arguments, {}},
          {JavaOptions, javaOptions, {}},
          {Application, modulepath, {}}},
         {AppPath}},
        {"properties without a reader and properties in other sections add nothing",
         {{Application, memory, {"512m"}},
          {Application, version, {"1.0"}},
          {Application, runtime, {"/r"}},
          {Application, javaOptions, {"-Xint"}},
          {Application, arguments, {"x"}},
          {AppCDSJavaOptions, javaOptions, {"-Xshare:on"}},
          {AppCDSGenerateCacheJavaOptions, javaOptions, {"-Xshare:dump"}},
          {JavaOptions, mainclass, {"NotMain"}},
          {ArgOptions, classpath, {"not.jar"}}},
         {AppPath}},
        {"everything in its fixed order",
         {{ArgOptions, arguments, {"arg"}},
          {Application, mainjar, {"main.jar"}},
          {Application, mainclass, {"Main"}},
          {Application, mainmodule, {"mod"}},
          {JavaOptions, javaOptions, {"-Xmx1g"}},
          {Application, classpath, {"cp.jar"}},
          {Application, modulepath, {"mods"}}},
         {"--module-path", "mods", "-classpath", "cp.jar", "-Xmx1g", AppPath, "-m", "mod", "Main",
          "-jar", "main.jar", "arg"}},
    };
    // The property holds the path of the running executable, here the test program, so the value
    // can't be written into the table.
    const std::string appPath = "-Dostrel.app-path=" + SysInfo::getProcessModulePath();
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        CfgFile cfg;
        for (const Setting& setting : c.settings) {
            // Setting a property replaces its values, so a case must list them in one Setting; a
            // second Setting for the same property would drop the first.
            cfg.setPropertyValue(setting.section, setting.property, setting.values);
        }
        std::vector<std::string> expected{"/A.app/Contents/MacOS/A"};
        for (const std::string& arg : c.expected) {
            // The comparison is by text, so a real argument spelled like the placeholder would be
            // replaced as well.
            expected.push_back(arg == AppPath ? appPath : arg);
        }

        DefaultLoggerCapture log;
        Jvm jvm;
        // The launcher path is appended first because initFromConfigFile adds behind what is
        // already there, and the first element becomes argv[0].
        jvm.setLibraryPath("/lib/libjli.so").appendArgument("/A.app/Contents/MacOS/A");
        EXPECT_EQ(&jvm, &jvm.initFromConfigFile(cfg));
        EXPECT_THAT(jvm.getCommandLine(), ElementsAreArray(expected));
        EXPECT_EQ("/lib/libjli.so", jvm.getLibraryPath());
        // Absent or empty properties are normal and must not cause warnings, including the missing
        // splash image.
        for (const LogEvent& event : log.events()) {
            EXPECT_NE("WARNING", event.levelName) << event.message;
        }
    }
}

TEST(Jvm, SplashOnlyForAnExistingFile) {
    TempDir dir;
    writeFile(dir / "splash.png", "png");
    makeDirs(dir / "splash dir");
    // Existence is what counts, so a directory is accepted. The last value alone decides: a
    // missing last file is not replaced by an existing earlier one.
    struct {
        std::vector<std::string> values;
        std::string used;
        bool exists;
    } const cases[] = {
        {{dir / "splash.png"}, dir / "splash.png", true},
        {{dir / "splash dir"}, dir / "splash dir", true},
        {{dir / "missing.png"}, dir / "missing.png", false},
        {{dir / "splash.png", dir / "missing.png"}, dir / "missing.png", false},
        {{dir / "missing.png", dir / "splash.png"}, dir / "splash.png", true},
        {{""}, "", false},
    };
    const std::string appPath = "-Dostrel.app-path=" + SysInfo::getProcessModulePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        CfgFile cfg;
        cfg.setPropertyValue(SectionName::Application, PropertyName::splash, c.values);
        cfg.setPropertyValue(SectionName::Application, PropertyName::classpath, {"a.jar"});
        cfg.setPropertyValue(SectionName::JavaOptions, PropertyName::javaOptions, {"-Xint"});

        DefaultLoggerCapture log;
        Jvm jvm;
        jvm.initFromConfigFile(cfg);
        if (c.exists) {
            // The class path and Java option are set just to pin the position of the splash option
            // between them.
            EXPECT_THAT(jvm.getCommandLine(),
                        ElementsAre("-classpath", "a.jar", "-splash:" + c.used, "-Xint", appPath));
            EXPECT_TRUE(jvm.isWithSplash());
            // The Jvm is still alive here, so its constructor's trace is the one entry and the
            // destructor's has not been written yet.
            EXPECT_THAT(launcherEntries(log), ElementsAre(StartsWith("TRACE Jvm: ")));
        } else {
            EXPECT_THAT(jvm.getCommandLine(), ElementsAre("-classpath", "a.jar", "-Xint", appPath));
            EXPECT_FALSE(jvm.isWithSplash());
            EXPECT_THAT(launcherEntries(log),
                        ElementsAre(StartsWith("TRACE Jvm: "),
                                    "WARNING initFromConfigFile: Splash property ignored. File \"" +
                                        c.used + "\" not found"));
        }
    }
}

TEST(Jvm, IsWithSplashWantsTheExactPrefix) {
    struct {
        std::vector<std::string> commandLine;
        bool withSplash;
    } const cases[] = {
        {{}, false},
        {{"-splash:/x.png"}, true},
        {{"/A", "-cp", "-splash:"}, true},
        {{"-SPLASH:/x.png"}, false},
        {{"-splash"}, false},
        {{" -splash:/x.png", "x-splash:/x.png"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.commandLine));
        EXPECT_EQ(c.withSplash, makeJvm("", c.commandLine)->isWithSplash());
    }
}

// ---- The JvmlLauncherData block ----

TEST(JvmlLauncherData, SmallestExampleByOffsets) {
    const Handle h("/l", {"x"});
    // 24 bytes of header, 3 for "/l" with its NUL, 16 for one pointer and the null behind it, and
    // 2 for "x" with its NUL make 45.
    ASSERT_EQ(45, api().getJvmlLauncherDataSize(h.handle));

    // Larger than the block and filled with a pattern, so a write into the padding or past byte 45
    // leaves a trace.
    std::vector<unsigned char> buffer(64, 0xAA);
    unsigned char* const base = buffer.data();
    ASSERT_EQ(reinterpret_cast<JvmlLauncherData*>(base),
              api().initJvmlLauncherData(h.handle, base, 45));

    // The pointer array starts at 27, so its entries are not aligned and must be copied out
    // instead of read through a pointer.
    const auto pointerAt = [base](std::size_t offset) {
        const unsigned char* pointer;
        std::memcpy(&pointer, base + offset, sizeof(pointer));
        return pointer;
    };
    int32_t argc;
    std::memcpy(&argc, base + 8, sizeof(argc));
    EXPECT_EQ(base + 24, pointerAt(0));
    EXPECT_EQ(1, argc);
    EXPECT_EQ(base + 27, pointerAt(16));
    EXPECT_EQ(base + 43, pointerAt(27));
    EXPECT_EQ(nullptr, pointerAt(35));
    EXPECT_EQ(0, std::memcmp(base + 24, "/l", 3));
    EXPECT_EQ(0, std::memcmp(base + 43, "x", 2));
    // The four bytes behind argc must keep the pattern, as nothing writes the padding.
    EXPECT_EQ(std::vector<unsigned char>(4, 0xAA),
              std::vector<unsigned char>(base + 12, base + 16));
    EXPECT_EQ(std::vector<unsigned char>(64 - 45, 0xAA),
              std::vector<unsigned char>(base + 45, base + 64));
}

TEST(JvmlLauncherData, LayoutByteForByte) {
    struct {
        std::string path;
        std::vector<std::string> args;
        int32_t size;
    } const cases[] = {
        {"/l", {"x"}, 45},
        {"/x/libj.so", {"ab", "c"}, 64},
        {"", {"", "a", ""}, 24 + 1 + 32 + 1 + 2 + 1},
        {"/p", {}, 24 + 3 + 8},
        {"/r/lib jli.so", {"/A.app/Contents/MacOS/A", "-Dx=a b", "\xff\x01%s"}, 107},
    };
    for (const auto& c : cases) {
        // The odd offsets start the block at unaligned addresses, which a caller's buffer may
        // have. The inner pointers must follow the start address rather than some aligned one.
        for (const std::size_t start : {0, 1, 3}) {
            SCOPED_TRACE(testing::PrintToString(c.args) + " at +" + std::to_string(start));
            const Handle h(c.path, c.args);
            ASSERT_EQ(c.size, api().getJvmlLauncherDataSize(h.handle));

            // Leaves guard bytes before the block and eight behind it; the comparison of the whole
            // buffer then covers writes on either side.
            std::vector<unsigned char> buffer(start + c.size + 8, 0x5C);
            unsigned char* const base = buffer.data() + start;
            ASSERT_EQ(reinterpret_cast<JvmlLauncherData*>(base),
                      api().initJvmlLauncherData(h.handle, base, c.size));

            std::vector<unsigned char> expected(start, 0x5C);
            const auto block = expectedBlock(base, c.path, c.args, 0x5C);
            ASSERT_EQ(static_cast<std::size_t>(c.size), block.size());
            expected.insert(expected.end(), block.begin(), block.end());
            expected.resize(buffer.size(), 0x5C);
            EXPECT_EQ(expected, buffer);
        }
    }
}

TEST(JvmlLauncherData, BufferSizes) {
    const Handle h("/x/libj.so", {"ab", "c"});
    struct {
        int32_t bufferSize;
        bool filled;
    } const cases[] = {{64, true}, {65, true}, {1000, true}, {63, false}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferSize);
        std::vector<unsigned char> buffer(1000, 0xAA);
        JvmlLauncherData* const result =
            api().initJvmlLauncherData(h.handle, buffer.data(), c.bufferSize);
        std::vector<unsigned char> expected(buffer.size(), 0xAA);
        if (c.filled) {
            EXPECT_EQ(reinterpret_cast<JvmlLauncherData*>(buffer.data()), result);
            const auto block = expectedBlock(buffer.data(), "/x/libj.so", {"ab", "c"}, 0xAA);
            std::copy(block.begin(), block.end(), expected.begin());
        } else {
            EXPECT_EQ(nullptr, result);
        }
        EXPECT_EQ(expected, buffer);
    }
}

TEST(JvmlLauncherData, NullHandleToTheTable) {
    unsigned char buffer[64];
    // C callers get a failure value for a null handle instead of a crash: -1 for the size, null
    // for the fill, and closing it does nothing.
    EXPECT_EQ(-1, api().getJvmlLauncherDataSize(nullptr));
    EXPECT_EQ(nullptr, api().initJvmlLauncherData(nullptr, buffer, sizeof(buffer)));
    api().closeHandle(nullptr);
}

TEST(JvmlLauncherData, SizeQueryAndFillAreTraced) {
    const Handle h("/l", {"x"});
    std::vector<unsigned char> buffer(45);
    // Starts after the handle is made, so the trace lines of the Jvm behind it are not in the
    // list.
    DefaultLoggerCapture log;
    api().getJvmlLauncherDataSize(h.handle);
    api().initJvmlLauncherData(h.handle, buffer.data(), 45);
    // One byte short: the fill works out the size again and traces it, then stops without the
    // "Initialized" line. That is why the list has three "Need" lines for one query and two fills.
    api().initJvmlLauncherData(h.handle, buffer.data(), 44);
    EXPECT_THAT(
        launcherEntries(log),
        ElementsAre("TRACE initJvmlLauncherData: Need 45 bytes for JvmlLauncherData buffer",
                    "TRACE initJvmlLauncherData: Need 45 bytes for JvmlLauncherData buffer",
                    "TRACE initJvmlLauncherData: Initialized 45 bytes at " +
                        addressText(buffer.data()) + " address",
                    "TRACE initJvmlLauncherData: Need 45 bytes for JvmlLauncherData buffer"));
}

TEST(JvmlLauncherData, SizeMustFitInt32) {
    const uint64_t max = std::numeric_limits<int32_t>::max();
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    // 24 + (L + 1) + 8 (n + 1) + T + n
    EXPECT_EQ(33, jvmlLauncherDataSize(0, 0, 0));
    EXPECT_EQ(45, jvmlLauncherDataSize(2, 1, 1));
    // The sum is 33 + L + 9n + T, so a text length of max - 33 lands exactly on the largest
    // allowed size. In the next line L = max - 42 with one argument does the same.
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), jvmlLauncherDataSize(0, 0, max - 33));
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), jvmlLauncherDataSize(max - 42, 1, 0));

    const std::string message =
        "The command line is too long: its JvmlLauncherData buffer would exceed 2147483647 bytes";
    struct {
        uint64_t pathLength, argc, textLength;
    } const tooLarge[] = {
        {0, 0, max - 32}, {max - 41, 1, 0}, {0, max / 9, 0}, {huge, 0, 0},
        {0, huge, 0},     {0, huge / 8, 0}, {0, 0, huge},    {huge, huge, huge},
    };
    for (const auto& c : tooLarge) {
        SCOPED_TRACE(testing::Message() << c.pathLength << ", " << c.argc << ", " << c.textLength);
        const auto error =
            errorOf([&] { jvmlLauncherDataSize(c.pathLength, c.argc, c.textLength); });
        EXPECT_EQ(message, error.rawMessage());
        EXPECT_EQ("JvmLauncher.cpp(#) at jvmlLauncherDataSize(): " + message,
                  hideLineNumbers(error.what()));
    }
}

// ---- jvmLauncherCreateJvmlLauncherData ----

TEST(JvmLauncherCreateJvmlLauncherData, NullHandleCallsNothing) {
    const JvmLauncherApiTable* spy = SpyTable::table();
    // With no handle there is nothing to consume, so not even closeHandle may be called.
    EXPECT_EQ(nullptr, jvmLauncherCreateJvmlLauncherData(spy, nullptr));
    EXPECT_EQ(0, SpyTable::sized);
    EXPECT_EQ(0, SpyTable::filled);
    EXPECT_EQ(0, SpyTable::closed);
}

TEST(JvmLauncherCreateJvmlLauncherData, ReturnsAFilledBlockAndClosesTheHandle) {
    const JvmLauncherApiTable* spy = SpyTable::table();
    // The raw handle is passed on without a Handle owner, because the function closes it; an owner
    // would close it a second time.
    const BlockPtr block(jvmLauncherCreateJvmlLauncherData(
        spy, makeJvm("/x/libj.so", {"ab", "c"})->exportLauncher()));
    ASSERT_NE(nullptr, block);
    const unsigned char* const base = reinterpret_cast<const unsigned char*>(block.get());
    auto expected = expectedBlock(base, "/x/libj.so", {"ab", "c"}, 0);
    std::vector<unsigned char> actual(base, base + 64);
    // The block comes from an allocation whose content is not defined, so the padding is set to
    // the zero that expectedBlock was given before the two are compared.
    std::fill(actual.begin() + 12, actual.begin() + 16, 0); // padding is never written
    EXPECT_EQ(expected, actual);
    EXPECT_EQ(1, SpyTable::sized);
    EXPECT_EQ(1, SpyTable::filled);
    EXPECT_EQ(1, SpyTable::closed);

    // The real table, as the launcher uses it.
    const BlockPtr again(jvmLauncherCreateJvmlLauncherData(jvmLauncherGetAPI(),
                                                           makeJvm("/l", {"x"})->exportLauncher()));
    ASSERT_NE(nullptr, again);
    EXPECT_STREQ("/l", again->libraryPath);
    EXPECT_EQ(1, again->argc);
}

TEST(JvmLauncherCreateJvmlLauncherData, FailuresStillCloseTheHandle) {
    struct {
        const char* name;
        // An empty optional leaves the size query as it is; a number replaces its answer.
        std::optional<int32_t> size;
        bool failFill;
        int filled;
    } const cases[] = {
        {"size query failed", -1, false, 0},
        {"size 0", 0, false, 0},
        {"fill failed", std::nullopt, true, 1},
        {"buffer too small for the block", 10, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called anew for each case and before size and failFill are set: the expected counts of 1
        // hold only when the counters start at zero again.
        const JvmLauncherApiTable* spy = SpyTable::table();
        SpyTable::size = c.size;
        SpyTable::failFill = c.failFill;
        EXPECT_EQ(nullptr,
                  jvmLauncherCreateJvmlLauncherData(spy, makeJvm("/l", {"x"})->exportLauncher()));
        EXPECT_EQ(1, SpyTable::sized);
        // A size of -1 or 0 ends the work before the fill, so filled stays 0. With a size of 10
        // the fill is tried once and refuses the buffer, which needs 45 bytes. The handle is
        // closed once on each of these paths.
        EXPECT_EQ(c.filled, SpyTable::filled);
        EXPECT_EQ(1, SpyTable::closed);
    }
}

namespace {

/// Throws from the events of the levels it is told to refuse and records the others.
class RefusingAppender : public LogAppender {
public:
    enum Throws { RuntimeError, OtherException };
    RefusingAppender(Throws throws, bool refuseErrors)
        : throws(throws), refuseErrors(refuseErrors) {}

    void append(const LogEvent& event) override {
        // TRACE events are refused in both modes. With refuseErrors set the ERROR report is
        // refused too, so the handler that reports the first exception meets a second one.
        if (event.levelName == "TRACE" || refuseErrors) {
            if (throws == RuntimeError) {
                throw std::runtime_error("appender refused");
            }
            // An int is not derived from std::exception, so it gets past handlers for that type
            // and reaches just a catch-all.
            throw 42;
        }
        events.push_back(event.levelName + "|" + event.sourceFile + "|" + event.sourceFunction +
                         "|" + event.message);
    }

    std::vector<std::string> events;

private:
    Throws throws;
    bool refuseErrors;
};

} // namespace

// A fault while building the block, its trace line included, is reported at ERROR; a fault while
// reporting it is swallowed too: nothing leaves the functions that C calls.
TEST(JvmLauncherCreateJvmlLauncherData, TableFunctionsLetNoExceptionOut) {
    struct {
        const char* name;
        RefusingAppender::Throws throws;
        bool refuseErrors;
        const char* report; // null: the report itself fails
    } const cases[] = {
        {"runtime error", RefusingAppender::RuntimeError, false,
         "Exception with message 'appender refused' caught"},
        {"other exception", RefusingAppender::OtherException, false, "Unknown exception caught"},
        {"the report fails with a runtime error", RefusingAppender::RuntimeError, true, nullptr},
        {"the report fails with another exception", RefusingAppender::OtherException, true,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DefaultLoggerCapture restore;
        const Handle h("/l", {"x"});
        // Both handles must exist before the refusing appender is installed: constructing a Jvm
        // writes a trace line, and the appender would throw out of makeJvm.
        const JvmlLauncherHandle consumed = makeJvm("/l", {"x"})->exportLauncher();
        std::vector<unsigned char> buffer(45);
        const JvmLauncherApiTable* spy = SpyTable::table();
        RefusingAppender appender(c.throws, c.refuseErrors);
        Logger::defaultLogger().installAppender(appender);

        // The starting values differ from the expected ones, so -1 and null below show that the
        // functions returned them and did not leave the variables untouched.
        int32_t size = 0;
        JvmlLauncherData* filled = reinterpret_cast<JvmlLauncherData*>(buffer.data());
        JvmlLauncherData* created = filled;
        EXPECT_NO_THROW(size = api().getJvmlLauncherDataSize(h.handle));
        EXPECT_NO_THROW(filled = api().initJvmlLauncherData(h.handle, buffer.data(), 45));
        EXPECT_NO_THROW(created = jvmLauncherCreateJvmlLauncherData(spy, consumed));
        EXPECT_EQ(-1, size);
        EXPECT_EQ(nullptr, filled);
        EXPECT_EQ(nullptr, created);
        // The handle is consumed even though the size query inside the call failed.
        EXPECT_EQ(1, SpyTable::closed);

        std::vector<std::string> expected;
        if (c.report) {
            const std::string sizeReport =
                "ERROR|JvmLauncher.cpp|getJvmlLauncherDataSize|" + std::string(c.report);
            // Three reports, although four functions are involved: the direct size query, the
            // direct fill, and the size query made inside the create call, which adds no report of
            // its own.
            expected = {sizeReport,
                        "ERROR|JvmLauncher.cpp|initJvmlLauncherData|" + std::string(c.report),
                        sizeReport};
        }
        EXPECT_EQ(expected, appender.events);
    }
}

// ---- jvmLauncherLog ----

TEST(JvmLauncherLog, WritesOnlyWhenDebugIsExactlyTrue) {
    struct {
        const char* debug; // null: unset
        bool writes;
    } const cases[] = {{nullptr, false}, {"", false},  {"TRUE", false}, {"true ", false},
                       {" true", false}, {"1", false}, {"yes", false},  {"true", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debug ? c.debug : "(unset)");
        // Both branches shield the case from the variable's value in the test run's environment;
        // the form without a value stands for "not set".
        const std::unique_ptr<ScopedEnv> debug =
            c.debug ? std::make_unique<ScopedEnv>("OSTREL_DEBUG", c.debug)
                    : std::make_unique<ScopedEnv>("OSTREL_DEBUG");
        CaptureStderr err;
        // The text "a%d b" is an argument, not the format, so its percent sign must come out
        // unchanged. Each call ends its message with a line feed, which is why the empty message
        // still gives a blank line.
        jvmLauncherLog("n=%d [%s]", 5, "a%d b");
        jvmLauncherLog("%s", "");
        EXPECT_EQ(c.writes ? "n=5 [a%d b]\n\n" : "", err.text());
    }
}

// ---- jvmLauncherStartJvm ----

TEST_F(JvmLaunchTest, StartJvmPassesTheBlockAndTheFixedValues) {
    const ScopedEnv on("OSTREL_DEBUG", "true");
    // Covers values that careless handling would change: an empty argument, one with a space, and
    // "%s%n", which would be interpreted if it were used as a format.
    const std::vector<std::string> args{"/A.app/Contents/MacOS/A", "", "-Dx=a b", "%s%n"};
    // The block names a library that is never loaded. jvmLauncherStartJvm calls the function it is
    // given and uses the path just for its log line.
    const BlockPtr block(jvmLauncherCreateJvmlLauncherData(
        jvmLauncherGetAPI(), makeJvm("/r/libjli", args)->exportLauncher()));
    ASSERT_NE(nullptr, block);
    const Dll library{tstrings::any(fakeJli)};

    struct {
        const char* value;
        int32_t expected;
    } const results[] = {{nullptr, 0}, {"42", 42}, {"-3", -3}};
    for (const auto& r : results) {
        SCOPED_TRACE(r.value ? r.value : "(unset)");
        const std::unique_ptr<ScopedEnv> chosen =
            r.value ? std::make_unique<ScopedEnv>(fakejli::resultVariable, r.value) : nullptr;
        // The fake library appends to its record, so the one from the previous round has to go
        // first or the lists would add up.
        std::remove((dir / "record").c_str());
        CaptureStderr err;
        EXPECT_EQ(r.expected,
                  jvmLauncherStartJvm(block.get(), library.getFunction("JLI_Launch", true)));
        EXPECT_THAT(lines(err.text()),
                    ElementsAre("jli lib: [/r/libjli]", "jli arg[0]: [/A.app/Contents/MacOS/A]",
                                "jli arg[1]: []", "jli arg[2]: [-Dx=a b]", "jli arg[3]: [%s%n]"));
        EXPECT_THAT(recorded(), ElementsAreArray(fakeJliRecord(args)));
    }
}

TEST_F(JvmLaunchTest, StartJvmWithNoArguments) {
    const ScopedEnv on("OSTREL_DEBUG", "true");
    const BlockPtr block(jvmLauncherCreateJvmlLauncherData(jvmLauncherGetAPI(),
                                                           makeJvm("/l", {})->exportLauncher()));
    ASSERT_NE(nullptr, block);
    const Dll library{tstrings::any(fakeJli)};
    CaptureStderr err;
    EXPECT_EQ(0, jvmLauncherStartJvm(block.get(), library.getFunction("JLI_Launch", true)));
    EXPECT_EQ("jli lib: [/l]\n", err.text());
    // With no arguments the record still shows argv[0]=null: argv is a valid array holding nothing
    // but its terminator, not a null pointer.
    EXPECT_THAT(recorded(), ElementsAreArray(fakeJliRecord({})));
}

// ---- Jvm::launch ----

TEST_F(JvmLaunchTest, LaunchHandsTheCommandLineToJliLaunch) {
    const std::vector<std::string> args{"/A.app/Contents/MacOS/A",
                                        "-classpath",
                                        "/A.app/Contents/app/a.jar:/A.app/Contents/app/b.jar",
                                        "-Xmx512m",
                                        "-Dfoo=bar",
                                        "-Dostrel.app-path=/A.app/Contents/MacOS/A",
                                        "com.example.Main"};
    const auto jvm = makeJvm(fakeJli, args);
    // A result of 0 counts as success, so launch returns normally; the fixture has unset the
    // result variable, which makes the fake return 0.
    jvm->launch();
    EXPECT_THAT(recorded(), ElementsAreArray(fakeJliRecord(args)));
    // launch must release the library when it is done, and the checks after this one show that it
    // leaves the path and command line of the Jvm unchanged.
    EXPECT_FALSE(isLibraryLoaded(fakeJli));
    EXPECT_EQ(fakeJli, jvm->getLibraryPath());
    EXPECT_THAT(jvm->getCommandLine(), ElementsAreArray(args));
}

TEST_F(JvmLaunchTest, LaunchTracesInOrder) {
    const ScopedEnv on("OSTREL_DEBUG", "true");
    const auto jvm = makeJvm(fakeJli, {"/A", "", "x y"});
    // Header, path with NUL, four pointers of 8 bytes (three arguments and the null), then "/A",
    // "" and "x y" with their NULs: 3 + 1 + 4.
    const int32_t size = 24 + static_cast<int32_t>(fakeJli.size()) + 1 + 32 + 3 + 1 + 4;
    const std::string need = "TRACE initJvmlLauncherData: Need " + std::to_string(size) +
                             " bytes for JvmlLauncherData buffer";
    DefaultLoggerCapture log;
    CaptureStderr err;
    jvm->launch();
    // The size is traced twice because it is asked for once to allocate the block and worked out
    // again by the fill. The address of the block is not known to the test, hence the pattern.
    EXPECT_THAT(launcherEntries(log),
                ElementsAre(need, need,
                            MatchesRegex("TRACE initJvmlLauncherData: Initialized " +
                                         std::to_string(size) + " bytes at 0x[0-9a-f]+ address"),
                            "TRACE launch: JVM library: \"" + fakeJli + "\""));
    EXPECT_THAT(lines(err.text()), ElementsAre("jli lib: [" + fakeJli + "]", "jli arg[0]: [/A]",
                                               "jli arg[1]: []", "jli arg[2]: [x y]"));
}

TEST_F(JvmLaunchTest, NonZeroResultFailsTheLaunch) {
    const ScopedEnv chosen(fakejli::resultVariable, "1");
    const auto jvm = makeJvm(fakeJli, {"/A"});
    const auto error = errorOf([&] { jvm->launch(); });
    EXPECT_EQ(std::string("Failed to launch JVM"), error.rawMessage());
    EXPECT_EQ("JvmLauncher.cpp(#) at launch(): Failed to launch JVM",
              hideLineNumbers(error.what()));
    // The error comes after the call, not instead of it: the arguments did reach JLI_Launch, and
    // the library is released on this path too.
    EXPECT_THAT(recorded(), ElementsAreArray(fakeJliRecord({"/A"})));
    EXPECT_FALSE(isLibraryLoaded(fakeJli));
}

// C strings would cut these short: the library opened, or the argument passed, would not be the
// one the Jvm holds.
TEST_F(JvmLaunchTest, NulBytesAreRefusedBeforeAnythingStarts) {
    const ScopedEnv on("OSTREL_DEBUG", "true");
    struct {
        std::string path;
        std::vector<std::string> args;
        std::string message;
    } const cases[] = {
        {fakeJli + "\0/x"s,
         {"/A"},
         "JVM library path contains a NUL byte, after \"" + fakeJli + "\""},
        {fakeJli, {"/A", "-Da=1\0-Db=2"s}, "JVM argument 1 contains a NUL byte, after \"-Da=1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto jvm = makeJvm(c.path, c.args);
        CaptureStderr err;
        const auto error = errorOf([&] { jvm->launch(); });
        EXPECT_EQ(c.message, error.rawMessage());
        EXPECT_EQ("JvmLauncher.cpp(#) at launch(): " + c.message, hideLineNumbers(error.what()));
        // Debug output is on, so an empty stderr shows that jvmLauncherStartJvm was not reached.
        EXPECT_EQ("", err.text());
    }
    EXPECT_THAT(recorded(), IsEmpty());
}

TEST_F(JvmLaunchTest, LibraryFailuresNeverStartTheJvm) {
    const ScopedEnv on("OSTREL_DEBUG", "true");
    writeFile(dir / "libgarbage.so", "not a library");
    const std::string garbage = dir / "libgarbage.so";
    const std::string missing = dir / "missing.so";
    struct {
        std::string path;
        std::string function;
        std::string message;
    } const cases[] = {
        {garbage, "loadLibrary",
         "dlopen(" + garbage + ") failed. Error: " + testing_support::dlopenErrorText(garbage)},
        {missing, "loadLibrary",
         "dlopen(" + missing + ") failed. Error: " + testing_support::dlopenErrorText(missing)},
        {noJli, "getFunction",
         "dlsym(" + noJli + ", JLI_Launch) failed. Error: " +
             testing_support::dlsymErrorText(noJli, "JLI_Launch")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto jvm = makeJvm(c.path, {"/A"});
        CaptureStderr err;
        const auto error = errorOf([&] { jvm->launch(); });
        EXPECT_EQ(c.message, error.rawMessage());
        EXPECT_EQ("UnixDll.cpp(#) at " + c.function + "(): " + c.message,
                  hideLineNumbers(error.what()));
        EXPECT_EQ("", err.text()); // jvmLauncherStartJvm would have logged the library
        // Matters most for the third case, where the library was loaded before the lookup failed
        // and has to be released while the exception leaves launch.
        EXPECT_FALSE(isLibraryLoaded(c.path));
    }
    EXPECT_THAT(recorded(), IsEmpty());
}
