// The scan of an application's files for the look for missing classes. The look itself, on
// bundles, is in DoctorTest and BundleTest; the grouping in ModuleSetTest.

#include "checks/MissingClasses.h"

#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClassBytes.h"
#include "JarWriter.h"
#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::classBytes;
using testing_support::moduleInfoBytes;
using testing_support::writeJar;

namespace {

// The class path's files count by every class they use; an explicit module only by its
// requires, so its own references must not count; an automatic module reads every module.
TEST(MissingClasses, TheScanCountsReferencesOfTheClassPathAndOfAutomaticModulesOnly) {
    TempDir tmp;
    writeJar(tmp / "app.jar", {{"app/Main.class", classBytes(61)}});
    writeJar(tmp / "mods/explicit.jar", {{"module-info.class", moduleInfoBytes("explicit", {}, "")},
                                         {"explicit/Api.class", classBytes(61)}});
    writeJar(tmp / "mods/plain.jar", {{"plain/Util.class", classBytes(61)}});

    const std::vector<tool::checks::ScannedFile> scanned =
        tool::checks::scanApplication({tmp / "app.jar"},
                                      tool::checks::modulesOn({tmp / "mods"}, 17), 17);
    const struct {
        std::string path;
        bool referencesCount;
    } expected[] = {
        {tmp / "app.jar", true},
        {tmp / "mods/explicit.jar", false},
        {tmp / "mods/plain.jar", true},
    };
    ASSERT_EQ(std::size(expected), scanned.size());
    for (std::size_t i = 0; i != scanned.size(); ++i) {
        EXPECT_EQ(expected[i].path, scanned[i].scan.path) << i;
        EXPECT_EQ("", scanned[i].scan.error) << expected[i].path;
        EXPECT_EQ(expected[i].referencesCount, scanned[i].referencesCount) << expected[i].path;
    }
}

} // namespace
