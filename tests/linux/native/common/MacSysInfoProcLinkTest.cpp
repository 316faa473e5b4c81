// SysInfo::getRealPath on links whose size the file system does not tell: those under /proc
// report 0, so the content's length is not known before reading it.

#include "SysInfo.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(MacSysInfoProcLink, LinkOfUnknownSizeIsReadWhole) {
    const testing_support::TempDir tmp;
    std::string deep = tmp.path();
    const std::string component(100, 'c');
    while (deep.size() <= 3000) {
        deep += "/" + component;
    }
    testing_support::makeDirs(deep);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    const char link[] = "/proc/self/cwd";
    const std::string result = SysInfo::getRealPath(std::vector<char>(link, link + sizeof link));
    std::filesystem::current_path(saved);
    EXPECT_EQ(deep, result);
}
