/*
 * Throws on every call, so no exit code is returned.
 */
#include "DoctorCommand.h"

namespace tool {

int doctor(const Arguments&, Streams&) {
    throw std::runtime_error("not built yet");
}

} // namespace tool
