/*
 * Puts questions to the system's loader directly, so that tests can compare its own messages and
 * addresses with other results. The functions that fetch an error text throw when the expected
 * failure does not happen. Handles that were opened are closed again on each path.
 */
#include "LoaderSupport.h"

#include <dlfcn.h>

#include <stdexcept>

namespace testing_support {

namespace {

std::string lastLoaderError() {
    const char* error = ::dlerror();
    return error ? error : "";
}

} // namespace

bool isLibraryLoaded(const std::string& path) {
    // RTLD_NOLOAD yields a handle only for a library already loaded, and that handle adds a
    // reference to be given back.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

std::string dlopenErrorText(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY);
    if (handle) {
        ::dlclose(handle);
        throw std::logic_error(path + " opens");
    }
    return lastLoaderError();
}

std::string dlsymErrorText(const std::string& path, const std::string& name) {
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY);
    if (!handle) {
        throw std::logic_error(path + " does not open: " + lastLoaderError());
    }
    ::dlerror();
    void* address = ::dlsym(handle, name.c_str());
    // Read before dlclose(), which may replace the message.
    std::string text = lastLoaderError();
    ::dlclose(handle);
    if (address) {
        throw std::logic_error(path + " has " + name);
    }
    return text;
}

void* loaderAddressOf(const std::string& path, const std::string& name) {
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY);
    if (!handle) {
        throw std::logic_error(path + " does not open: " + lastLoaderError());
    }
    void* address = ::dlsym(handle, name.c_str());
    ::dlclose(handle);
    return address;
}

} // namespace testing_support
