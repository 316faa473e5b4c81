#include "tstrings.h"

#include <gtest/gtest.h>

TEST(tstringsAny, AppendsInStreamFormat) {
    tstrings::any msg;
    msg << "Need " << 42 << " bytes for JvmlLauncherData buffer";
    EXPECT_EQ("Need 42 bytes for JvmlLauncherData buffer", msg.text());
}
