#ifndef OSTREL_COMPRESSEDOOPS_H
#define OSTREL_COMPRESSEDOOPS_H

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

/// Whether a JVM runs with compressed object pointers, as far as its options tell: its default
/// class-data archive (lib/server/classes.jsa) serves those starts, and classes_nocoops.jsa the
/// others, so a runtime whose application never runs without them needs only the first.
namespace compressedOops {

/// The largest maximum heap with which the JVM keeps them. Its own limit is 32 GiB less the
/// alignment of its heap, which depends on the collector: -Xmx32736m keeps them with G1 (of
/// 16 MiB regions at that size, as 17 to 25 take), -Xmx32737m does not; the serial collector
/// keeps them up to -Xmx32760m.
inline constexpr std::uint64_t heapLimit = (std::uint64_t(32) << 30) - (std::uint64_t(32) << 20);

/// The option among javaOptions that may have the JVM run without compressed object pointers,
/// "" when none does; of options that set one flag, the last counts, as in the JVM. Such are
/// -XX:-UseCompressedOops; a maximum heap above heapLimit (-Xmx, -XX:MaxHeapSize, with k,
/// m, g or t); ZGC (-XX:+UseZGC), which never uses them; without a maximum heap, one of the
/// options that size it from the machine's memory (-XX:MaxRAM, -XX:MaxRAMPercentage and the
/// other RAM fractions and percentages): given one, the JVM no longer keeps the heap below the
/// limit, so on a machine with enough memory it passes it; and the options that read more
/// options from a file (-XX:Flags, -XX:VMOptionsFile), which is not read here. A size that
/// cannot be read counts too. JDK_JAVA_OPTIONS and JAVA_TOOL_OPTIONS of the user's environment
/// cannot be known when the bundle is made.
std::string turnedOffBy(const std::vector<std::string>& javaOptions);

} // namespace compressedOops

} // namespace tool

#endif
