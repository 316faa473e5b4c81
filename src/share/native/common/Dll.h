#ifndef OSTREL_DLL_H
#define OSTREL_DLL_H

#include <memory>
#include <string>

#include "ErrorHandling.h"
#include "tstrings.h"

/// A loaded dynamic library; closed exactly once, when destroyed.
class Dll {
public:
    /// Opens the library at path's text. Throws "dlopen(<path>) failed. Error: ...".
    explicit Dll(const tstrings::any& path);
    /// Opens the same library again: the copy holds its own handle.
    Dll(const Dll& other);
    Dll& operator=(const Dll&) = delete;
    ~Dll() = default;

    /// dlsym(name); null for a missing name when failIfMissing is false, else throws
    /// "dlsym(<path>, <name>) failed. Error: ...".
    void* getFunction(const std::string& name, bool failIfMissing) const;

    /// Stores the address of name in fn; throws for a missing name.
    template <class T>
    void getFunction(const tstrings::any& name, T& fn) const {
        fn = reinterpret_cast<T>(getFunction(name.text(), true));
    }

    /// Closes handle; null is ignored.
    static void freeLibrary(void* handle);

    const std::string& getPath() const { return path; }

private:
    struct LibraryReleaser {
        void operator()(void* handle) const { freeLibrary(handle); }
    };

    std::string path;
    std::unique_ptr<void, LibraryReleaser> handle;
};

/// A function looked up in its own copy of a library, which stays loaded as long as this lives.
template <class T>
class DllFunction {
public:
    /// Throws when the library cannot be opened again or has no such function.
    DllFunction(const Dll& library, const tstrings::any& name)
        : library(library), functionPointer(nullptr), functionName(name.text()) {
        this->library.getFunction(name, functionPointer);
    }

    /// Throws "<name>() function is not available in <path>" for a null address.
    operator T() const {
        if (!functionPointer) {
            throw makeException(tstrings::any()
                                    << functionName << "() function is not available in "
                                    << library.getPath(),
                                SOURCE_CODE_POS_HERE);
        }
        return functionPointer;
    }

private:
    Dll library;
    T functionPointer;
    std::string functionName;
};

#endif
