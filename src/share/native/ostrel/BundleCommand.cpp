#include "BundleCommand.h"

namespace tool {

int bundle(const Arguments&, Streams&) {
    throw std::runtime_error("not built yet");
}

} // namespace tool
