/*
 * Words a byte count in the largest unit that divides it exactly: 1536 KiB stays "1536 KiB", not
 * 1.5 MiB. Zero, which every unit divides, becomes "0 bytes".
 */
#include "cli/ByteSize.h"

namespace tool {

std::string byteSize(std::uintmax_t bytes) {
    const std::uintmax_t kib = 1024;
    if (bytes != 0 && bytes % (kib * kib * kib) == 0) {
        return std::to_string(bytes / (kib * kib * kib)) + " GiB";
    }
    if (bytes != 0 && bytes % (kib * kib) == 0) {
        return std::to_string(bytes / (kib * kib)) + " MiB";
    }
    if (bytes != 0 && bytes % kib == 0) {
        return std::to_string(bytes / kib) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace tool
