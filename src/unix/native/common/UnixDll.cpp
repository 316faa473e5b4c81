#include "Dll.h"

#include <dlfcn.h>

#include "SystemError.h"

namespace {

/// The loader's text for the call that just failed; "" when it has none, so that a message is
/// never built from a null pointer.
const char* loaderError() {
    const char* error = ::dlerror();
    return error ? error : "";
}

/// Plain lazy binding: the runtime library decides itself what it exports to whom.
void* loadLibrary(const std::string& path) {
    void* const handle = ::dlopen(path.c_str(), RTLD_LAZY);
    if (!handle) {
        const std::string error = loaderError();
        throw makeSystemError("dlopen", path, error, SOURCE_CODE_POS_HERE);
    }
    return handle;
}

} // namespace

Dll::Dll(const tstrings::any& libPath) : path(libPath.text()), handle(loadLibrary(path)) {}

Dll::Dll(const Dll& other) : path(other.path), handle(loadLibrary(path)) {}

void* Dll::getFunction(const std::string& name, bool failIfMissing) const {
    // Clears an error left by an earlier call, so that the text read below belongs to this one.
    ::dlerror();
    void* const function = ::dlsym(handle.get(), name.c_str());
    if (!function && failIfMissing) {
        const std::string error = loaderError();
        throw makeSystemError("dlsym", path + ", " + name, error, SOURCE_CODE_POS_HERE);
    }
    return function;
}

void Dll::freeLibrary(void* handle) {
    if (handle) {
        ::dlclose(handle);
    }
}
