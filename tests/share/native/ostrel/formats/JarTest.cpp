/*
 * Writes jars to a temporary directory, reads them back through tool::Jar::read, and checks the
 * entries, heads and manifest text that come out. That result then feeds the other two parts under
 * test: JarManifest parses the manifest text, and multiRelease::classesAt picks the entry that
 * serves each class at a given Java release. Bad input has one contract throughout: a
 * std::runtime_error whose text starts with "cannot read PATH as a jar: " and goes on to a reason.
 * The tests compare whole strings, so rewording an error in the reader breaks them.
 */
#include "formats/Jar.h"

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClassBytes.h"
#include "JarWriter.h"
#include "TestSupport.h"
#include "formats/JarManifest.h"
#include "formats/MultiRelease.h"

using testing_support::TempDir;
using testing_support::classBytes;
using testing_support::writeFile;
using testing_support::writeJar;

namespace {

using Strings = std::vector<std::string>;

// Keeps the order of jar.entries, so that comparing the result checks the order of the entries as
// well as their names.
Strings namesOf(const tool::Jar& jar) {
    Strings names;
    for (const tool::Jar::Entry& entry : jar.entries) {
        names.push_back(entry.name);
    }
    return names;
}

} // namespace

// Six files go in and four entries come out: the manifest is handed over as jar.manifest instead,
// and the directory "app/" is dropped. A class file's head is its first 8 bytes, a file that is no
// class has an empty head, and module-info.class is kept whole.
TEST(Jar, EntriesInOrderWithTheHeadsOfClassFilesAndTheManifest) {
    TempDir tmp;
    const std::string moduleInfo = "module-info bytes, read whole";
    // Stored and deflated data must give the same result, so each expectation runs against both
    // kinds of jar.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "deflated");
        writeJar(tmp / "app.jar",
                 {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n\r\n"},
                  {"app/", ""},
                  {"app/Main.class", classBytes(61)},
                  {"app/notes.txt", "text"},
                  {"module-info.class", moduleInfo},
                  {"Short.class", "CAF"}},
                 stored);
        const tool::Jar jar = tool::Jar::read(tmp / "app.jar");
        EXPECT_EQ((Strings{"app/Main.class", "app/notes.txt", "module-info.class", "Short.class"}),
                  namesOf(jar));
        EXPECT_EQ(classBytes(61).substr(0, 8), jar.entries[0].head);
        EXPECT_EQ("", jar.entries[1].head);
        EXPECT_EQ(moduleInfo, jar.entries[2].head);
        // A class file shorter than 8 bytes gives what it has, here 3 bytes, and is no error.
        EXPECT_EQ("CAF", jar.entries[3].head);
        EXPECT_EQ("app.Main", tool::JarManifest::parse(jar.manifest).mainClass());
    }
}

// Only a module-info.class where a runtime looks for one is read whole; all of them together
// no further than the limit, so that a small jar of many large ones cannot take gigabytes.
TEST(Jar, ModuleDescriptorsAreReadWholeWhereARuntimeLooksForThemAndWithinALimit) {
    TempDir tmp;
    // Well over 8 bytes long, so that a whole descriptor can't be mistaken for an ordinary class
    // head.
    const std::string descriptor = classBytes(53) + std::string(592, 'd');
    writeJar(tmp / "modules.jar", {{"module-info.class", descriptor},
                                   {"a/module-info.class", descriptor},
                                   {"META-INF/versions/11/module-info.class", descriptor},
                                   {"META-INF/versions/x/module-info.class", descriptor},
                                   {"META-INF/versions/17/a/module-info.class", descriptor},
                                   {"META-INF/versions/21/module-info.class", descriptor}});
    // Exactly three of the six descriptors count towards the limit, so a limit of three times
    // their size is just enough. This shows that the limit itself is still allowed and that the
    // other three, cut to 8 bytes, aren't charged in full.
    const tool::Jar jar = tool::Jar::read(tmp / "modules.jar", 3 * descriptor.size());
    // An assertion that stops the test, since the loop below would pass without checking anything
    // if no entries came back.
    ASSERT_EQ(6u, jar.entries.size());
    for (const tool::Jar::Entry& entry : jar.entries) {
        // Whole means at the top or directly below META-INF/versions/N with a numeric N. The one
        // in "a/", the one below "versions/x" and the one nested in "versions/17/a" are treated as
        // ordinary classes.
        const bool whole = entry.name == "module-info.class" ||
                           entry.name == "META-INF/versions/11/module-info.class" ||
                           entry.name == "META-INF/versions/21/module-info.class";
        EXPECT_EQ(whole ? descriptor : descriptor.substr(0, 8), entry.head) << entry.name;
    }
    try {
        // One byte below the sum of the three descriptors must fail the whole read instead of
        // giving a shortened descriptor.
        tool::Jar::read(tmp / "modules.jar", 3 * descriptor.size() - 1);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("cannot read " + (tmp / "modules.jar") +
                      " as a jar: its module descriptors (module-info.class at its top and in "
                      "META-INF/versions) hold more than " +
                      std::to_string(3 * descriptor.size() - 1) + " bytes",
                  e.what());
    }
}

TEST(Jar, WhatIsNoJarIsRefusedWithTheReason) {
    TempDir tmp;
    writeFile(tmp / "garbage.jar", "jar");
    writeFile(tmp / "empty.jar", "");
    testing_support::makeDirs(tmp / "dir.jar");
    const std::string good = tmp / "good.jar";
    writeJar(good, {{"A.class", classBytes(52)}, {"B.class", std::string(5000, 'b')}});
    // A zip file has its central directory at the end, so the first 100 bytes keep the start of a
    // real jar but lose the index of its entries.
    writeFile(tmp / "cut.jar", testing_support::readFile(good).substr(0, 100));
    // "none.jar" is never created, which covers a missing file.
    for (const std::string name : {"garbage.jar", "empty.jar", "dir.jar", "cut.jar", "none.jar"}) {
        SCOPED_TRACE(name);
        try {
            tool::Jar::read(tmp / name);
            // Reached only if read returns. The failure doesn't end the test, so the remaining
            // names are still tried.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            const std::string prefix = "cannot read " + (tmp / name) + " as a jar: ";
            EXPECT_EQ(prefix, std::string(e.what()).substr(0, prefix.size())) << e.what();
            // Something must follow the prefix: an error without a reason fails here.
            EXPECT_LT(prefix.size(), std::string(e.what()).size());
        }
    }
}

// Whatever a file that passes for a jar holds, reading it gives entries within the limits that
// Jar promises, or the one error with a reason.
TEST(Jar, DamagedBytesGiveEntriesOrTheErrorNeverACrash) {
    TempDir tmp;
    const std::string good = tmp / "good.jar";
    const Strings names = {"a/Main.class", "module-info.class", "a/b.txt"};
    writeJar(good, {{"META-INF/MANIFEST.MF", "Main-Class: a.Main\n"},
                    {names[0], classBytes(61)},
                    {names[1], std::string(300, 'm')},
                    {names[2], std::string(2000, 'b')}});
    const std::string bytes = testing_support::readFile(good);
    const std::string path = tmp / "damaged.jar";
    const std::string prefix = "cannot read " + path + " as a jar: ";
    // Shared by each call in the try block below, so errors from readFiles must carry the same
    // prefix and a reason too.
    const auto expectTheError = [&](const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_EQ(0u, what.find(prefix)) << what;
        EXPECT_LT(prefix.size(), what.size()) << "no reason: " << what;
    };
    // A fixed seed makes each run damage the same bytes, so a failing round number can be
    // reproduced.
    std::mt19937 random(11);
    for (int round = 0; round != 400; ++round) {
        SCOPED_TRACE(round);
        std::string damaged = bytes;
        // Gives 1 to 8 overwritten bytes. Positions may repeat and a new value may equal the old
        // one, so a round can change fewer bytes or none.
        for (int flips = 1 + static_cast<int>(random() % 8); flips != 0; --flips) {
            damaged[random() % damaged.size()] = static_cast<char>(random());
        }
        writeFile(path, damaged);
        try {
            const tool::Jar jar = tool::Jar::read(path);
            // A central directory entry takes 46 bytes at least.
            EXPECT_LE(jar.entries.size() * 46, damaged.size());
            // The manifest is held to 1 MiB, whatever size the damaged headers claim.
            EXPECT_LE(jar.manifest.size(), std::size_t(1) << 20);
            for (const tool::Jar::Entry& entry : jar.entries) {
                EXPECT_FALSE(entry.name.empty());
                // The 'x' avoids calling back() on an empty string, which is undefined; the failed
                // expectation above doesn't stop the test.
                EXPECT_NE('/', entry.name.empty() ? 'x' : entry.name.back()) << entry.name;
                // The bound follows the name as read, which may itself be damaged: 1 MiB if it
                // contains module-info.class, 8 bytes if it still names a class, otherwise 0.
                const std::size_t limit = entry.name.find("module-info.class") != std::string::npos
                                              ? std::size_t(1) << 20
                                          : tool::multiRelease::className(entry.name).empty() ? 0
                                                                                              : 8;
                EXPECT_LE(entry.head.size(), limit) << entry.name;
            }
            for (const auto& found : tool::multiRelease::classesAt(jar, 25)) {
                EXPECT_FALSE(found.first.empty());
            }
            // The result is dropped on purpose: parsing damaged text only has to finish, or throw
            // the error caught below.
            tool::JarManifest::parse(jar.manifest).classPath();
            // The limit of 1000 lies between the 300 bytes of module-info.class and the 2000 of
            // a/b.txt, so both sides of it are exercised. The callback may get a null pointer
            // instead of contents, which counts as 0 bytes here.
            tool::Jar::readFiles(path, {names.begin(), names.end()}, 1000,
                                 [&](const std::string& name, const std::string* bytes) {
                                     EXPECT_NE(names.end(),
                                               std::find(names.begin(), names.end(), name));
                                     EXPECT_LE(bytes ? bytes->size() : 0, 1000u) << name;
                                 });
        } catch (const std::runtime_error& e) {
            expectTheError(e);
        }
    }
}

// A line starting with a space continues the one before, without that space: "com.example.app."
// and "Main" join up. Attribute names and the value TRUE match in any case, and \r\n and \n may be
// mixed. The blank line ends the main attributes, so the later "Main-Class: Other" has no effect.
TEST(JarManifest, MainAttributesWithContinuationsAndAnyCase) {
    const tool::JarManifest manifest = tool::JarManifest::parse(
        "Manifest-Version: 1.0\nmain-class: com.example.app.\n Main\r\n"
        "Class-Path: lib/a.jar  lib/b%20c.jar\n"
        "MULTI-RELEASE: TRUE\nbroken line\n\nName: other\nMain-Class: Other\n");
    EXPECT_EQ("com.example.app.Main", manifest.mainClass());
    // Two spaces in a row give no empty item, and %20 is left undecoded.
    EXPECT_EQ((Strings{"lib/a.jar", "lib/b%20c.jar"}), manifest.classPath());
    EXPECT_TRUE(manifest.multiRelease());
    // A line without a colon is skipped without spoiling the attributes around it; asking for it
    // gives the empty string, as for an absent attribute.
    EXPECT_EQ("", manifest.value("broken line"));
    EXPECT_FALSE(tool::JarManifest::parse("Multi-Release: false\n").multiRelease());
    EXPECT_EQ("", tool::JarManifest::parse("").mainClass());
}

TEST(MultiRelease, VersionedClassesReplaceTheBaseOnesUpToTheRelease) {
    TempDir tmp;
    const tool::Jar::Entry* entry = nullptr;
    // Tells which copy of a class was chosen by its major version, whose low byte is byte 7 of a
    // class file. Each copy of p.A has a different one; 0 means that the class wasn't found.
    const auto versionOf = [&](const std::map<std::string, const tool::Jar::Entry*>& classes,
                               const std::string& name) {
        const auto found = classes.find(name);
        entry = found == classes.end() ? nullptr : found->second;
        return entry ? static_cast<int>(static_cast<unsigned char>(entry->head[7])) : 0;
    };
    // Version 21 comes before the base class and 11 after it, so the choice can't rest on the
    // order of the entries.
    const testing_support::JarFiles files = {
        {"META-INF/versions/21/p/A.class", classBytes(65)},
        {"p/A.class", classBytes(52)},
        {"META-INF/versions/11/p/A.class", classBytes(55)},
        {"META-INF/versions/25/p/Only25.class", classBytes(69)},
        {"META-INF/versions/x/p/B.class", classBytes(69)},
        {"META-INF/p/C.class", classBytes(69)},
    };
    writeJar(tmp / "multi.jar", testing_support::JarFiles(files.begin(), files.end()));
    testing_support::JarFiles withManifest = files;
    // Both jars hold the same classes, so any difference between their results comes from the
    // manifest.
    withManifest.insert(withManifest.begin(),
                        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMulti-Release: true\n"});
    writeJar(tmp / "multi-release.jar", withManifest);

    const tool::Jar plain = tool::Jar::read(tmp / "multi.jar");
    const auto plainAt25 = tool::multiRelease::classesAt(plain, 25);
    EXPECT_EQ(1u, plainAt25.size()) << "only the base class: no Multi-Release in the manifest";
    EXPECT_EQ(52, versionOf(plainAt25, "p.A"));

    const tool::Jar multi = tool::Jar::read(tmp / "multi-release.jar");
    EXPECT_EQ(52, versionOf(tool::multiRelease::classesAt(multi, 8), "p.A"));
    // The highest version not above the release wins: at 17 that is 11, since 21 is too new.
    EXPECT_EQ(55, versionOf(tool::multiRelease::classesAt(multi, 17), "p.A"));
    EXPECT_EQ(65, versionOf(tool::multiRelease::classesAt(multi, 21), "p.A"));
    EXPECT_EQ(0, versionOf(tool::multiRelease::classesAt(multi, 21), "p.Only25"));
    const auto at25 = tool::multiRelease::classesAt(multi, 25);
    EXPECT_EQ(69, versionOf(at25, "p.Only25"));
    // Just p.A and p.Only25: the classes below "versions/x" and directly in META-INF are left out
    // even at the highest release.
    EXPECT_EQ(2u, at25.size());
    EXPECT_EQ("com.example.Main", tool::multiRelease::className("com/example/Main.class"));
    EXPECT_EQ("", tool::multiRelease::className("com/example/notes.txt"));
}
