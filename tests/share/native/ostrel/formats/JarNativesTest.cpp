// The Mach-O files in jars, found whatever their names and written back into a jar whose other
// entries stay as they were: read back here through libarchive, and with a JDK through its jar
// tool and class loader.

#include "formats/JarNatives.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <zip.h>

#include <ctime>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ClassBytes.h"
#include "JarWriter.h"
#include "Jdk.h"
#include "MachOBytes.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

using testing_support::ChildProcess;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestSignature;
using testing_support::classBytes;
using testing_support::machOFile;
using testing_support::readFile;
using testing_support::universalFile;
using testing_support::writeFile;
using testing_support::writeJar;

namespace {

using Strings = std::vector<std::string>;

/// An entry as a jar holds it, and as it is read back.
struct Entry {
    std::string name;
    std::string data;
    // Whether the data is held as it is, without compression. Replacing an entry has to keep this
    // as it was.
    bool stored = false;
    // Seconds since 1970. The time in a zip header counts in steps of two seconds, so the times
    // used in these tests are even; an odd one could not come back from the header exactly.
    long mtime = 1700000000;
    int mode = 0644;
    bool directory = false;

    // Compares all the fields, and comparing vectors of entries checks their order too. A field
    // added to the struct goes unchecked until it is added here.
    bool operator==(const Entry& other) const {
        return name == other.name && data == other.data && stored == other.stored &&
               mtime == other.mtime && mode == other.mode && directory == other.directory;
    }
};

// Lets a failed comparison print readable entries. The data is given by its size, as it may be
// binary, and the stream is set back to decimal because std::oct would otherwise stay in force for
// the numbers that follow.
std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    return out << entry.name << " (" << entry.data.size() << " bytes, "
               << (entry.stored ? "stored" : "deflated") << ", " << entry.mtime << ", 0" << std::oct
               << entry.mode << std::dec << ")";
}

using Archive = std::unique_ptr<archive, int (*)(archive*)>;

/// While alive, names are UTF-8 to libarchive on this thread, as the zip's flag for them says.
class Utf8Locale {
public:
    // newlocale gives 0 where the system has no C.UTF-8. The thread then keeps the locale it had,
    // and the destructor has nothing to undo.
    Utf8Locale() : utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
        previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
    }
    // The earlier locale is put back before this one is freed, since a locale must not be freed
    // while the thread uses it.
    ~Utf8Locale() {
        if (utf8) {
            uselocale(previous);
            freelocale(utf8);
        }
    }

private:
    locale_t utf8;
    locale_t previous;
};

/// Each entry with its own method and time, deflated at the fastest level (libarchive's default
/// is zlib's, so that data compressed again would differ).
void writeEntries(const std::string& path, const std::vector<Entry>& entries) {
    // Declared before the archive, so it is destroyed after it and the locale holds for everything
    // libarchive does here.
    const Utf8Locale utf8;
    const Archive writer(archive_write_new(), archive_write_free);
    // ASSERT needs a function that returns void. A failure leaves this function only: the calling
    // test goes on and fails again when it reads the jar.
    ASSERT_EQ(ARCHIVE_OK, archive_write_set_format_zip(writer.get()));
    ASSERT_EQ(ARCHIVE_OK, archive_write_set_options(writer.get(), "zip:compression-level=1"));
    ASSERT_EQ(ARCHIVE_OK, archive_write_open_filename(writer.get(), path.c_str()));
    for (const Entry& e : entries) {
        // The method is a setting of the writer that applies to the headers written after it, so
        // it has to be set before each entry's header.
        e.stored ? archive_write_zip_set_compression_store(writer.get())
                 : archive_write_zip_set_compression_deflate(writer.get());
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        archive_entry_set_mtime(entry, e.mtime, 0);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        EXPECT_EQ(ARCHIVE_OK, archive_write_header(writer.get(), entry));
        archive_write_data(writer.get(), e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the directory at the end of the zip. It is done by hand so that a failure is
    // seen, as the result of the deleter's call is dropped.
    ASSERT_EQ(ARCHIVE_OK, archive_write_close(writer.get()));
}

/// Each entry's name and compressed bytes, as the jar at path holds them.
std::vector<std::pair<std::string, std::string>> compressedEntries(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> entries;
    int code = 0;
    zip_t* jar = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!jar) {
        ADD_FAILURE() << "libzip cannot open " << path;
        return entries;
    }
    for (zip_uint64_t i = 0; i != static_cast<zip_uint64_t>(zip_get_num_entries(jar, 0)); ++i) {
        std::string bytes;
        // ZIP_FL_COMPRESSED gives the bytes as they lie in the file. Unpacked data would be the
        // same for an entry that was copied and one that was compressed again, and telling those
        // two apart is what this function is for.
        if (zip_file_t* file = zip_fopen_index(jar, i, ZIP_FL_COMPRESSED)) {
            char buffer[4096];
            zip_int64_t n;
            // zip_fread gives 0 at the end and -1 on failure, and the loop stops at both, so the
            // count is positive when it is cast.
            while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
            zip_fclose(file);
        }
        // The raw flag asks for the name's bytes without conversion, so that a name outside ASCII
        // is compared as it was written.
        entries.emplace_back(zip_get_name(jar, i, ZIP_FL_ENC_RAW), bytes);
    }
    // Closes the jar without writing anything back.
    zip_discard(jar);
    return entries;
}

/// Each entry's time as its header has it, read in local time.
std::vector<long> headerTimes(const std::string& path) {
    std::vector<long> times;
    int code = 0;
    zip_t* jar = zip_open(path.c_str(), ZIP_RDONLY, &code);
    // A jar that cannot be opened gives an empty list, which then fails the caller's comparison.
    for (zip_uint64_t i = 0; jar && i != static_cast<zip_uint64_t>(zip_get_num_entries(jar, 0));
         ++i) {
        zip_stat_t stat;
        // An entry whose data cannot be had still gets a 0, so that the times stay in line with
        // the entries.
        times.push_back(zip_stat_index(jar, i, 0, &stat) == 0 ? static_cast<long>(stat.mtime) : 0);
    }
    if (jar) {
        zip_discard(jar);
    }
    return times;
}

std::vector<Entry> readEntries(const std::string& path) {
    const Utf8Locale utf8;
    const Archive reader(archive_read_new(), archive_read_free);
    // The seekable reader goes by the directory at the end of the zip, which is where the
    // permissions of the entries are kept.
    archive_read_support_format_zip_seekable(reader.get());
    std::vector<Entry> entries;
    if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        return entries;
    }
    archive_entry* entry = nullptr;
    // Anything but ARCHIVE_OK ends the list, warnings included, so a jar that reads badly shows up
    // as missing entries in the comparison.
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        Entry e;
        e.name = archive_entry_pathname_utf8(entry);
        e.directory = archive_entry_filetype(entry) == AE_IFDIR;
        // libarchive puts the method of the current entry into the format's name, as in "ZIP 2.0
        // (uncompressed)", so it has to be asked after each header.
        e.stored = std::string(archive_format_name(reader.get())).find("uncompressed") !=
                   std::string::npos;
        e.mtime = static_cast<long>(archive_entry_mtime(entry));
        e.mode = static_cast<int>(archive_entry_perm(entry));
        char buffer[4096];
        la_ssize_t n;
        while ((n = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
            e.data.append(buffer, static_cast<std::size_t>(n));
        }
        // A directory has no data to compress: how it is marked is of no account.
        if (e.directory) {
            e.stored = false;
        }
        entries.push_back(e);
    }
    return entries;
}

/// Text of some kilobytes that compresses differently at each level.
std::string words() {
    std::string text;
    for (unsigned i = 0; i != 2000; ++i) {
        // The unsigned product wraps round modulo 2^32, which scatters the numbers and yet gives
        // the same text on each run. It starts with 0 and a line break, then 761, then 226: 2 *
        // 2654435761 less 4294967296 is 1013904226, of which the last three digits are kept. A
        // line ends after each seventh number.
        text += std::to_string(i * 2654435761u % 1000) + (i % 7 ? " " : "\n");
    }
    return text;
}

const std::string arm64Library = machOFile("arm64");
// Stands for the library after signing. Tests put it in place of arm64Library, so it has to differ
// from that in its bytes.
const std::string signedArm64 = machOFile("arm64", 6, TestSignature{0x20002, ""});

} // namespace

TEST(JarNatives, FindsEveryMachOEntryWhateverItsNameAndDepth) {
    TempDir tmp;
    // Only the arm64 part is signed, so the result has to tell signatures apart by architecture
    // and not for the file as a whole.
    const std::string universal =
        universalFile({{"x86-64", machOFile("x86-64")}, {"arm64", signedArm64}});
    // Names and contents are set against each other: "native" has no extension but is a Mach-O
    // file, the .so is an ELF file, and "short" has three bytes where a Mach-O magic takes four.
    // The ELF literal is split after "\x7f" because the E would otherwise be read as another hex
    // digit.
    writeJar(tmp / "app.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
                               {"app/Main.class", classBytes(61)},
                               {"com/sun/jna/darwin-aarch64/libjnidispatch.jnilib", signedArm64},
                               {"native", universal},
                               {"linux/libx.so", "\x7f"
                                                 "ELF\x02\x01\x01\x00 more bytes"},
                               {"short", "\xcf\xfa\xed"},
                               {"a/b/c/d/libdeep.dylib", machOFile("x86-64")}});
    const std::vector<tool::jarNatives::Native> natives = tool::jarNatives::read(tmp / "app.jar");
    Strings found;
    for (const auto& native : natives) {
        // Each find becomes one line of text, so that a single comparison covers the entry,
        // header, size and signature. architecturesWhere names the slices for which the condition
        // holds, and a file without an ad-hoc signature ends in "signed " with nothing after it.
        found.push_back(native.entry + ": " + native.header.describe() + ", " +
                        std::to_string(native.size) + " bytes, signed " +
                        native.signature.architecturesWhere([](const auto& slice) {
                            return slice.kind == tool::CodeSignature::Kind::AdHoc;
                        }) +
                        (native.examined ? "" : ", not examined"));
    }
    // The finds are expected in the order of the jar's entries. No line ends in "not examined", so
    // each of these files must have been looked into.
    EXPECT_EQ((Strings{"com/sun/jna/darwin-aarch64/libjnidispatch.jnilib: a Mach-O dynamic "
                       "library for arm64, " +
                           std::to_string(signedArm64.size()) + " bytes, signed arm64",
                       "native: a universal Mach-O file for x86-64 (dynamic library), arm64 "
                       "(dynamic library), " +
                           std::to_string(universal.size()) + " bytes, signed arm64",
                       "a/b/c/d/libdeep.dylib: a Mach-O dynamic library for x86-64, 4096 bytes, "
                       "signed "}),
              found);
    try {
        writeFile(tmp / "no.jar", "no zip");
        tool::jarNatives::read(tmp / "no.jar");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // Finding the text at position 0 means that the message starts with it. What follows the
        // colon is not checked.
        EXPECT_EQ(0u, std::string(e.what()).find("cannot read " + (tmp / "no.jar") + " as a jar: "))
            << e.what();
    }
}

TEST(JarNatives, RewritingChangesTheReplacedEntriesAndNothingElse) {
    TempDir tmp;
    // The entries to be kept cover the ways in which a copy could go wrong: a directory, a name
    // outside ASCII, stored data, empty data, and text whose compressed form depends on the level.
    // Each has its own time, so a mix-up between entries would show.
    const std::vector<Entry> entries = {
        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n", false, 1600000000},
        {"com/", "", false, 1600000002, 0755, true},
        {"com/x/A.class", classBytes(61), false, 1600000004},
        {"com/x/darwin-aarch64/libx.jnilib", arm64Library, false, 1600000006},
        {"natives/stored-library", machOFile("x86-64"), true, 1600000008, 0755},
        {"data/na\xc3\xafve.txt", "stored text", true, 1600000010},
        {"data/empty", "", true, 1600000012},
        {"data/words.txt", words(), false, 1600000014},
    };
    writeEntries(tmp / "app.jar", entries);
    writeFile(tmp / "signed-1", signedArm64);
    // Longer than the stored entry it replaces, so the entries after it move within the jar and
    // their recorded places have to follow.
    writeFile(tmp / "signed-2", machOFile("x86-64") + "and its signature");
    tool::jarNatives::rewrite(tmp / "app.jar",
                              {{"com/x/darwin-aarch64/libx.jnilib", tmp / "signed-1"},
                               {"natives/stored-library", tmp / "signed-2"}},
                              tmp / "new.jar");
    std::vector<Entry> expected = entries;
    expected[1].stored = false;
    // Only the data changes for the entries at 3 and 4. Their times, permissions and methods are
    // still expected as they were, so the second stays stored and keeps 0755.
    expected[3].data = signedArm64;
    expected[4].data = machOFile("x86-64") + "and its signature";
    EXPECT_EQ(expected, readEntries(tmp / "new.jar"));
    EXPECT_EQ(entries, readEntries(tmp / "app.jar")) << "the jar itself is left as it was";
    // What is kept is copied, not compressed again.
    auto kept = compressedEntries(tmp / "app.jar");
    auto written = compressedEntries(tmp / "new.jar");
    ASSERT_EQ(kept.size(), written.size());
    // The later one goes first: removing 3 before 4 would move the other replaced entry to 3, and
    // the wrong one would be taken out next.
    for (const std::size_t replaced : {4, 3}) {
        EXPECT_NE(kept[replaced], written[replaced]) << kept[replaced].first;
        kept.erase(kept.begin() + replaced);
        written.erase(written.begin() + replaced);
    }
    // The source was deflated at level 1, so an entry unpacked and compressed again at the default
    // level would differ here though its contents were the same. words.txt is there to make that
    // visible.
    EXPECT_EQ(kept, written);
    EXPECT_EQ(fs::status(tmp / "app.jar").permissions(), fs::status(tmp / "new.jar").permissions());
}

// libzip reads and writes entries' times through local time, in which the hour that a change to
// summer time skips has no times: a jar made where it has them keeps them.
TEST(JarNatives, TimesThatLocalTimeSkipsStayAsTheyWere) {
    struct LocalTime {
        ScopedEnv tz;
        // The member is set up before the body runs, so tzset already sees the new zone.
        explicit LocalTime(const std::string& zone) : tz("TZ", zone) { ::tzset(); }
        ~LocalTime() { ::tzset(); }
    };
    TempDir tmp;
    const long skipped = 1615689000; // 2021-03-14 02:30 UTC, as New York's clocks never showed
    // One entry is replaced and one is kept, as the two take different ways into the new jar and
    // each has to keep its time.
    const std::vector<Entry> entries = {{"lib/libx.dylib", arm64Library, false, skipped},
                                        {"kept.txt", "kept", false, skipped}};
    {
        // The jar is written under UTC so that its header says 02:30, a time of day that the zone
        // used for the rewriting does not have on that date.
        const LocalTime utc("UTC0");
        writeEntries(tmp / "app.jar", entries);
    }
    writeFile(tmp / "signed", signedArm64);
    {
        // The rule is spelled out, so no time zone files are needed: five hours behind UTC, with
        // summer time from the second Sunday in March to the first in November. 2021-03-14 is that
        // Sunday in March, when the clocks go from 02:00 straight to 03:00.
        const LocalTime newYork("EST5EDT,M3.2.0,M11.1.0");
        tool::jarNatives::rewrite(tmp / "app.jar", {{"lib/libx.dylib", tmp / "signed"}},
                                  tmp / "new.jar");
    }
    // libarchive reads the time of the extra field that it writes, in UTC; libzip the time of
    // the header, as the JVM does without that field.
    const LocalTime utc("UTC0");
    std::vector<Entry> expected = entries;
    expected[0].data = signedArm64;
    EXPECT_EQ(expected, readEntries(tmp / "new.jar"));
    // A rewrite that took the time through New York's local time would be out here even if the
    // extra field, checked above, were right.
    EXPECT_EQ((std::vector<long>{skipped, skipped}), headerTimes(tmp / "new.jar"));
}

TEST(JarNatives, FailuresNameTheJarAndLeaveNoOutput) {
    TempDir tmp;
    writeJar(tmp / "app.jar", {{"lib/libx.dylib", arm64Library}});
    writeFile(tmp / "signed", signedArm64);
    // The first case names one entry that exists and one that does not: a rewrite must not go
    // ahead with just the part it can do. The message is the start of what is expected, as the
    // reason after it may come from a library.
    const struct {
        const char* what;
        std::map<std::string, std::string> replacements;
        std::string source;
        std::string message;
    } cases[] = {
        {"an entry the jar does not hold",
         {{"lib/libx.dylib", tmp / "signed"}, {"lib/other.dylib", tmp / "signed"}},
         tmp / "app.jar",
         "cannot write " + (tmp / "app.jar") + " anew: it does not hold every entry to replace"},
        {"a replacement that is missing",
         {{"lib/libx.dylib", tmp / "gone"}},
         tmp / "app.jar",
         "cannot read " + (tmp / "gone")},
        {"no jar", {}, tmp / "signed", "cannot read " + (tmp / "signed") + " as a jar: "},
    };
    for (const auto& c : cases) {
        try {
            tool::jarNatives::rewrite(c.source, c.replacements, tmp / "new.jar");
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(0u, std::string(e.what()).find(c.message)) << c.what << ": " << e.what();
        }
        // The cases share one output path, so a file left by any of them would be noticed here.
        EXPECT_FALSE(fs::exists(tmp / "new.jar")) << c.what;
    }
    try {
        // Extracting onto a file that exists is refused with a message that names the jar, the
        // entry and the file. The same call with a free path, further down, shows that the
        // existing file was the only obstacle.
        tool::jarNatives::extract(tmp / "app.jar", {{"lib/libx.dylib", tmp / "signed"}});
        ADD_FAILURE() << "an existing file overwritten";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("cannot extract " + (tmp / "app.jar") + " (lib/libx.dylib): " + (tmp / "signed") +
                      " exists",
                  std::string(e.what()));
    }
    tool::jarNatives::extract(tmp / "app.jar", {{"lib/libx.dylib", tmp / "extracted"}});
    EXPECT_EQ(arm64Library, readFile(tmp / "extracted"));
}

TEST(JarNatives, AJarIsSignedByASignatureFileDirectlyInMetaInf) {
    TempDir tmp;
    // What counts is a name ending in .SF, in either case of letters, directly in META-INF. The
    // same name in a folder below it or at the top of the jar does not count, and neither does a
    // signature block such as .RSA on its own.
    const struct {
        const char* name;
        bool isSigned;
    } cases[] = {
        {"META-INF/KEY.SF", true},   {"META-INF/key.sf", true}, {"META-INF/sub/KEY.SF", false},
        {"META-INF/KEY.RSA", false}, {"KEY.SF", false},
    };
    for (const auto& c : cases) {
        writeJar(tmp / "app.jar", {{"lib/libx.dylib", arm64Library}, {c.name, "signature"}});
        EXPECT_EQ(c.isSigned, tool::jarNatives::isSigned(tmp / "app.jar")) << c.name;
    }
}

// What the JVM, its jar tool and java.util.jar.JarInputStream read of a jar written anew: each
// entry, the replaced ones with their new bytes. The jar is written by libarchive, as every
// stored entry of it then has its sizes after its data, which JarInputStream refuses ("only
// DEFLATED entries can have EXT descriptor"): the kept one too is read once written anew.
TEST(JarNatives, TheJdkReadsAJarWrittenAnew) {
    const std::string jdk = testing_support::findJdk();
    if (jdk.empty()) {
        GTEST_SKIP() << "no JDK found (set JAVA_HOME)";
    }
    TempDir tmp;
    // Prints the length of each resource it is asked for. The names start with a slash, so they
    // are looked up from the root of the class path and not from the package p.
    writeFile(tmp / "src/p/Load.java",
              "package p;\npublic class Load {\n    public static void main(String[] a) throws "
              "Exception {\n        for (String name : a) {\n            System.out.println(name "
              "+ \" \" + Load.class.getResourceAsStream(name).readAllBytes().length);\n        "
              "}\n    }\n}\n");
    // JarInputStream takes the manifest for itself only when it comes first in the jar. The "true"
    // expected below thus shows that the rewriting kept it first, and it is also why the manifest
    // is not among the entries listed after it.
    writeFile(tmp / "src/p/Stream.java",
              "package p;\nimport java.io.FileInputStream;\nimport java.util.jar.*;\n"
              "public class Stream {\n    public static void main(String[] a) throws Exception "
              "{\n        try (JarInputStream in = new JarInputStream(new FileInputStream(a[0]))) "
              "{\n            System.out.println(in.getManifest() != null);\n"
              "            for (JarEntry e; (e = in.getNextJarEntry()) != null;) {\n"
              "                System.out.println(e.getName() + \" \" + "
              "in.readAllBytes().length);\n            }\n        }\n    }\n}\n");
    // Uses EXPECT, as an ASSERT cannot stand in a function that returns a value. The output is
    // returned even after a failure, so the caller's comparison is still reported.
    const auto run = [](ChildProcess process) {
        const testing_support::ProcessResult result =
            testing_support::jvmProcess(std::move(process)).run();
        EXPECT_EQ(0, result.exitStatus) << testing_support::describe(result);
        return result.out;
    };
    // The first argument is the name that the program is started under, so the options begin with
    // the second.
    run(ChildProcess(jdk + "/bin/javac")
            .args({"javac", "-d", tmp / "classes", tmp / "src/p/Load.java",
                   tmp / "src/p/Stream.java"}));
    // Load is packed into the jar because it is run from there. Stream stays outside in the
    // classes folder, as it is given the jar as a file to read.
    writeEntries(tmp / "app.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
                                   {"p/Load.class", readFile(tmp / "classes/p/Load.class")},
                                   {"p/darwin/libx.jnilib", arm64Library},
                                   {"p/stored.dylib", arm64Library, true},
                                   {"p/stored.txt", "kept as it is", true}});
    writeFile(tmp / "signed", signedArm64);
    tool::jarNatives::rewrite(tmp / "app.jar",
                              {{"p/darwin/libx.jnilib", tmp / "signed"},
                               {"p/stored.dylib", tmp / "signed"}},
                              tmp / "new.jar");
    // jar tf lists the entries in the order the jar has them, so this also checks that replaced
    // entries stay in their places.
    EXPECT_EQ("META-INF/MANIFEST.MF\np/Load.class\np/darwin/libx.jnilib\np/stored.dylib\n"
              "p/stored.txt\n",
              run(ChildProcess(jdk + "/bin/jar").args({"jar", "tf", tmp / "new.jar"})));
    const std::string size = std::to_string(signedArm64.size());
    EXPECT_EQ("/p/darwin/libx.jnilib " + size + "\n/p/stored.dylib " + size + "\n",
              run(ChildProcess(jdk + "/bin/java")
                      .args({"java", "-cp", tmp / "new.jar", "p.Load", "/p/darwin/libx.jnilib",
                             "/p/stored.dylib"})));
    // The replaced entries have the length of the signed library, and p/stored.txt has the 13
    // characters of "kept as it is". Reading them all this way shows that JarInputStream accepts
    // the stored entries, the replaced one and the kept one alike.
    EXPECT_EQ(
        "true\np/Load.class " + std::to_string(readFile(tmp / "classes/p/Load.class").size()) +
            "\np/darwin/libx.jnilib " + size + "\np/stored.dylib " + size + "\np/stored.txt 13\n",
        run(ChildProcess(jdk + "/bin/java")
                .args({"java", "-cp", tmp / "classes", "p.Stream", tmp / "new.jar"})));
}
