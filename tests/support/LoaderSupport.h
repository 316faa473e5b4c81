#ifndef OSTREL_LOADERSUPPORT_H
#define OSTREL_LOADERSUPPORT_H

#include <string>

namespace testing_support {

/// True when the library at path is loaded in this process; its reference count is unchanged.
bool isLibraryLoaded(const std::string& path);

/// What the system's loader itself says when it fails to open path.
std::string dlopenErrorText(const std::string& path);

/// What the system's loader itself says when the library at path lacks name.
std::string dlsymErrorText(const std::string& path, const std::string& name);

/// The address of name in the library at path, as the loader reports it (null when missing).
void* loaderAddressOf(const std::string& path, const std::string& name);

} // namespace testing_support

#endif
