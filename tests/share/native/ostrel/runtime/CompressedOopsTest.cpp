// Which Java options may have the JVM run without compressed object pointers, and so need the
// runtime's second class-data archive. The limits were found with the JVMs' own
// -XX:+PrintFlagsFinal (JDK 17.0.15, Temurin 25.0.3): -Xmx32736m keeps them with G1,
// -Xmx32737m does not; -XX:MaxRAM=256g alone turns them off.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/CompressedOops.h"

namespace {

using Options = std::vector<std::string>;

TEST(CompressedOops, TheOptionThatMayTurnThemOffIsNamed) {
    const struct {
        Options options;
        std::string by;
    } cases[] = {
        {{}, ""},
        {{"-Xmx512m", "-Dapp=1", "-XX:+UseG1GC"}, ""},
        {{"-XX:-UseCompressedOops"}, "-XX:-UseCompressedOops"},
        {{"-XX:-UseCompressedOops", "-XX:+UseCompressedOops"}, ""},
        {{"-XX:+UseCompressedOops", "-XX:-UseCompressedOops"}, "-XX:-UseCompressedOops"},
        // The heap's limit, in every unit the JVM reads.
        {{"-Xmx31g"}, ""},
        {{"-Xmx32736m"}, ""},
        {{"-Xmx32g"}, "-Xmx32g"},
        {{"-Xmx32G"}, "-Xmx32G"},
        {{"-Xmx32737m"}, "-Xmx32737m"},
        {{"-Xmx33554432k"}, "-Xmx33554432k"},
        {{"-Xmx1t"}, "-Xmx1t"},
        {{"-Xmx34359738368"}, "-Xmx34359738368"},
        {{"-Xmx34326183936"}, ""},
        {{"-XX:MaxHeapSize=40g"}, "-XX:MaxHeapSize=40g"},
        {{"-XX:MaxHeapSize=4g"}, ""},
        {{"-Xmx40g", "-Xmx4g"}, ""},
        {{"-Xmx4g", "-XX:MaxHeapSize=48g"}, "-XX:MaxHeapSize=48g"},
        // One the JVM would refuse cannot be told apart: it keeps the archive.
        {{"-Xmx32x"}, "-Xmx32x"},
        {{"-Xmx99999999999999999999g"}, "-Xmx99999999999999999999g"},
        // ZGC never uses them; the other collectors do.
        {{"-XX:+UseZGC"}, "-XX:+UseZGC"},
        {{"-XX:+UseZGC", "-XX:-UseZGC"}, ""},
        {{"-XX:+UseShenandoahGC"}, ""},
        {{"-XX:+UseParallelGC", "-XX:+UseSerialGC"}, ""},
        // A heap sized from the machine's memory passes the limit where there is enough.
        {{"-XX:MaxRAMPercentage=75"}, "-XX:MaxRAMPercentage=75"},
        {{"-XX:MaxRAM=256g"}, "-XX:MaxRAM=256g"},
        {{"-XX:InitialRAMPercentage=10"}, "-XX:InitialRAMPercentage=10"},
        {{"-XX:MaxRAMPercentage=75", "-Xmx8g"}, ""},
        {{"-Xmx8g", "-XX:MaxRAMPercentage=75"}, ""},
        // Options read from a file are not known here.
        {{"-XX:VMOptionsFile=jvm.options"}, "-XX:VMOptionsFile=jvm.options"},
        {{"-XX:Flags=.hotspotrc"}, "-XX:Flags=.hotspotrc"},
        // Names that only begin like one of them.
        {{"-XX:MaxHeapFreeRatio=70", "-XX:+UseCompressedClassPointers"}, ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& option : c.options) {
            joined += option + " ";
        }
        EXPECT_EQ(c.by, tool::compressedOops::turnedOffBy(c.options)) << joined;
    }
}

} // namespace
