// What CfgFile::load tells an observer: one event per line that is not blank or a comment, and
// one per stored block, in file order; the configuration it returns is the same as without one.

#include "CfgFile.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

// Flattens the different callbacks into one list of texts, so a single comparison checks kind,
// content and relative order of the events together. Separate lists per callback would lose the
// order between, say, a stored block and the next header.
class Recorder : public CfgFile::LoadObserver {
public:
    void sectionHeader(std::int64_t line, const std::string& name, bool known) override {
        events.push_back(std::to_string(line) + " header [" + name + "]" +
                         (known ? "" : " unknown"));
    }
    void propertyAdded(std::int64_t line, const CfgFile::Id<CfgFile::SectionNameTag>& section,
                       const CfgFile::Id<CfgFile::PropertyNameTag>& property,
                       const std::string& value, bool hasSeparator) override {
        // Shows whether the line had a separator: app.classpath without '=' is recorded as
        // "app.classpath " with a trailing space, which keeps it apart from "app.classpath=" with
        // an empty value.
        events.push_back(std::to_string(line) + " added " + section.name() + "/" + property.name() +
                         (hasSeparator ? "=" : " ") + value);
    }
    void lineSkipped(std::int64_t line, Skip reason, const std::string& name,
                     const std::string& value, bool hasSeparator) override {
        // Indexed by the numeric value of Skip, so these texts must stay in the order of its
        // enumerators and cover each of them; a new reason needs a new text here.
        static const char* const reasons[] = {"before", "in unknown", "unknown property"};
        events.push_back(std::to_string(line) + " skipped " + reasons[static_cast<int>(reason)] +
                         ": " + name + (hasSeparator ? "=" + value : ""));
    }
    void blockStored(std::int64_t headerLine, const CfgFile::Id<CfgFile::SectionNameTag>& section,
                     bool replaced) override {
        // The number is the line of the block's header, not the line at which the block was
        // stored, so it stands behind the name instead of leading the text as in the other events.
        events.push_back("stored " + section.name() + " of " + std::to_string(headerLine) +
                         (replaced ? " replacing" : ""));
    }
    void headerUnclosed(std::int64_t line) override {
        events.push_back(std::to_string(line) + " unclosed");
    }

    Strings events;
};

TEST(CfgFileObserverTest, EveryLineAndBlockInOrder) {
    const TempDir dir;
    const std::string path = dir / "a.cfg";
    writeFile(path, "early=1\n"
                    "[Application]\n"
                    "app.mainclass=A\n"
                    "app.mainClass=B\n"
                    "; comment\n"
                    "\n"
                    "app.classpath\n"
                    "[Nope]\n"
                    "x=1\n"
                    "[JavaOptions]\n"
                    "[Application]\n"
                    "app.mainclass=C=D\n"
                    "[JavaOptions]\n"
                    "java-options=-Dx\n");
    Recorder recorder;
    const CfgFile observed = CfgFile::load(path, recorder);
    EXPECT_EQ((Strings{"1 skipped before: early=1", "2 header [Application]",
                       "3 added Application/app.mainclass=A",
                       "4 skipped unknown property: app.mainClass=B",
                       "7 added Application/app.classpath ", "stored Application of 2",
                       "8 header [Nope] unknown", "9 skipped in unknown: x=1",
                       "10 header [JavaOptions]", "11 header [Application]",
                       "12 added Application/app.mainclass=C=D",
                       "stored Application of 11 replacing", "13 header [JavaOptions]",
                       "14 added JavaOptions/java-options=-Dx", "stored JavaOptions of 13"}),
              recorder.events);

    // A block is stored when the next header starts, before that header's event; an empty
    // block (line 10) stores nothing.
    const CfgFile plain = CfgFile::load(path);
    for (const auto section : {SectionName::Application, SectionName::JavaOptions}) {
        EXPECT_EQ(plain.getProperties(section), observed.getProperties(section));
    }
}

TEST(CfgFileObserverTest, TheLineOfABrokenHeaderComesBeforeTheError) {
    const TempDir dir;
    const std::string path = dir / "a.cfg";
    writeFile(path, "[Application]\napp.mainclass=A\n[JavaOptions\n");
    Recorder recorder;
    // The broken third line stops the load before the open Application block is stored, so the
    // expected list has "unclosed" but no "stored" event. The recorder outlives the exception and
    // keeps what it received before it.
    EXPECT_THROW(CfgFile::load(path, recorder), std::runtime_error);
    EXPECT_EQ((Strings{"1 header [Application]", "2 added Application/app.mainclass=A",
                       "3 unclosed"}),
              recorder.events);
}

} // namespace
