/*
 * Scans a list of JVM options once and picks the one to blame if the JVM may run without
 * compressed object pointers. Each kind of cause has its own string, holding the last option that
 * raised it; an opposite or smaller setting later in the list empties it where one exists. The
 * causes are weighed after the scan, because a maximum heap anywhere in the list cancels those
 * that depend on the machine's memory.
 */
#include "runtime/CompressedOops.h"

#include <optional>

namespace tool {

namespace compressedOops {

namespace {

// compare stops at the end of a shorter text, so an option shorter than the prefix is simply no
// match.
bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

/// A size as the JVM reads one: digits and one of k, m, g, t (either case), or bytes.
std::optional<std::uint64_t> sizeOf(const std::string& text) {
    std::uint64_t value = 0;
    std::string::size_type i = 0;
    for (; i != text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before the next digit is added, so the digits alone stay within 10 * 2^50 + 9,
        // which 64 bits hold.
        if (value > (std::uint64_t(1) << 50)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (i == 0) {
        return std::nullopt;
    }
    if (i == text.size()) {
        return value;
    }
    // Just one letter may follow the digits: "32g" is read, "32gb" is not.
    if (i + 1 != text.size()) {
        return std::nullopt;
    }
    int shift = 0;
    switch (text[i]) {
    case 'k':
    case 'K': shift = 10; break;
    case 'm':
    case 'M': shift = 20; break;
    case 'g':
    case 'G': shift = 30; break;
    case 't':
    case 'T': shift = 40; break;
    default: return std::nullopt;
    }
    return value << shift;
}

} // namespace

std::string turnedOffBy(const std::vector<std::string>& javaOptions) {
    std::string coopsOff;  // the last -XX:±UseCompressedOops when it is '-'
    std::string largeHeap; // the last maximum heap when it is at the limit or above
    bool heapGiven = false;
    std::string zgc;
    std::string fromMemory;
    std::string fromFile;
    for (const std::string& option : javaOptions) {
        if (option == "-XX:-UseCompressedOops") {
            coopsOff = option;
        } else if (option == "-XX:+UseCompressedOops") {
            coopsOff.clear();
        } else if (startsWith(option, "-Xmx") || startsWith(option, "-XX:MaxHeapSize=")) {
            // 4 and 16 are the lengths of "-Xmx" and "-XX:MaxHeapSize=", and must change with
            // those prefixes.
            const std::string value = option.substr(startsWith(option, "-Xmx") ? 4 : 16);
            const std::optional<std::uint64_t> size = sizeOf(value);
            heapGiven = true;
            // The limit itself is still allowed: -Xmx32736m equals heapLimit (34326183936 bytes)
            // and passes, -Xmx32g (34359738368) is recorded. A later -Xmx4g empties the string
            // again.
            largeHeap = !size || *size > heapLimit ? option : std::string();
        } else if (option == "-XX:+UseZGC") {
            zgc = option;
        } else if (option == "-XX:-UseZGC") {
            zgc.clear();
        } else if (startsWith(option, "-XX:MaxRAM=") ||
                   startsWith(option, "-XX:MaxRAMPercentage=") ||
                   startsWith(option, "-XX:MaxRAMFraction=") ||
                   startsWith(option, "-XX:MinRAMPercentage=") ||
                   startsWith(option, "-XX:MinRAMFraction=") ||
                   startsWith(option, "-XX:InitialRAMPercentage=") ||
                   startsWith(option, "-XX:InitialRAMFraction=")) {
            fromMemory = option;
        } else if (startsWith(option, "-XX:Flags=") || startsWith(option, "-XX:VMOptionsFile=")) {
            fromFile = option;
        }
    }
    // Causes that hold on every machine come first, those that depend on its memory or on a file's
    // contents last.
    if (!coopsOff.empty()) {
        return coopsOff;
    }
    if (!largeHeap.empty()) {
        return largeHeap;
    }
    if (!zgc.empty()) {
        return zgc;
    }
    // heapGiven counts wherever the heap option stood: -XX:MaxRAMPercentage=75 with -Xmx4g, in
    // either order, gives no cause here.
    if (!fromMemory.empty() && !heapGiven) {
        return fromMemory;
    }
    return fromFile;
}

} // namespace compressedOops

} // namespace tool
