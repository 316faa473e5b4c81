/*
 * Checks how a library is opened, searched, copied and closed, and which errors come out.
 * Addresses and error texts are compared with those from the loader helpers, and isLibraryLoaded
 * shows whether a handle is still held. Objects live in inner scopes or are reset, so that their
 * destructors have run before the last check. A handle leaked by one test can make the load checks
 * of another fail in the same process.
 */
#include "Dll.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ErrorPosition.h"
#include "LoaderSupport.h"
#include "TestSupport.h"

using testing_support::errorOf;
using testing_support::hideLineNumbers;
using testing_support::isLibraryLoaded;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

const std::string fakeJli = OSTREL_FAKEJLI;

} // namespace

TEST(UnixDll, OpensLibraryAndLooksUpFunctions) {
    // If something else already held the library, finding it loaded below would prove nothing
    // about this object.
    ASSERT_FALSE(isLibraryLoaded(fakeJli));
    {
        const Dll dll{tstrings::any(fakeJli)};
        EXPECT_TRUE(isLibraryLoaded(fakeJli));
        EXPECT_EQ(fakeJli, dll.getPath());
        void* const expected = testing_support::loaderAddressOf(fakeJli, "JLI_Launch");
        ASSERT_NE(nullptr, expected);
        EXPECT_EQ(expected, dll.getFunction("JLI_Launch", true));
        EXPECT_EQ(expected, dll.getFunction("JLI_Launch", false));

        void* viaTemplate = nullptr;
        dll.getFunction(tstrings::any("JLI_Launch"), viaTemplate);
        EXPECT_EQ(expected, viaTemplate);
    }
    EXPECT_FALSE(isLibraryLoaded(fakeJli));
}

TEST(UnixDll, MissingNameIsNullOnlyWhenAllowed) {
    const Dll dll{tstrings::any(fakeJli)};
    EXPECT_EQ(nullptr, dll.getFunction("noSuchFunction", false));

    const std::string expected = "dlsym(" + fakeJli + ", noSuchFunction) failed. Error: " +
                                 testing_support::dlsymErrorText(fakeJli, "noSuchFunction");
    const auto error = errorOf([&] { dll.getFunction("noSuchFunction", true); });
    EXPECT_EQ(expected, error.rawMessage());
    EXPECT_EQ("UnixDll.cpp(#) at getFunction(): " + expected, hideLineNumbers(error.what()));

    void* fn = &fn;
    // This overload takes no flag: a missing name throws here just as it does with true above.
    const auto viaTemplate = errorOf([&] { dll.getFunction(tstrings::any("noSuchFunction"), fn); });
    EXPECT_EQ(expected, viaTemplate.rawMessage());
}

TEST(UnixDll, OpenFailuresCarryTheLoaderText) {
    TempDir dir;
    writeFile(dir / "libgarbage.so", "this is not a library\n");
    writeFile(dir / "libempty.so", "");
    // The four paths fail for different reasons: wrong contents, an empty file, no file and a
    // directory. The loader may word each differently, so the expected text is fetched for each
    // path.
    const std::string cases[] = {dir / "libgarbage.so", dir / "libempty.so", dir / "missing.so",
                                 dir.path()};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        const std::string expected =
            "dlopen(" + path + ") failed. Error: " + testing_support::dlopenErrorText(path);
        const auto error = errorOf([&] { Dll dll{tstrings::any(path)}; });
        EXPECT_EQ(expected, error.rawMessage());
        EXPECT_EQ("UnixDll.cpp(#) at loadLibrary(): " + expected, hideLineNumbers(error.what()));
    }
}

TEST(UnixDll, CopyHoldsItsOwnHandle) {
    auto original = std::make_unique<Dll>(tstrings::any(fakeJli));
    {
        const Dll copy(*original);
        EXPECT_EQ(fakeJli, copy.getPath());
        // Closes the original's handle while the copy lives. If both shared a single opening, the
        // library would be unloaded here and the copy left with a stale handle.
        original.reset();
        // The copy's own opening keeps the library loaded.
        EXPECT_TRUE(isLibraryLoaded(fakeJli));
        EXPECT_EQ(testing_support::loaderAddressOf(fakeJli, "JLI_Launch"),
                  copy.getFunction("JLI_Launch", true));
    }
    EXPECT_FALSE(isLibraryLoaded(fakeJli));
}

// The system's dlclose crashes on a null handle (glibc's does): only the check keeps it away.
TEST(UnixDll, FreeLibraryIgnoresNull) {
    // Nothing is asserted: returning from the call is the whole test.
    Dll::freeLibrary(nullptr);
}

TEST(UnixDll, FunctionKeepsItsLibraryLoaded) {
    // Declared outside the scope so that it outlives dll, the object it is made from.
    std::unique_ptr<DllFunction<void*>> function;
    {
        const Dll dll{tstrings::any(fakeJli)};
        function = std::make_unique<DllFunction<void*>>(dll, tstrings::any("JLI_Launch"));
    }
    EXPECT_TRUE(isLibraryLoaded(fakeJli));
    EXPECT_EQ(testing_support::loaderAddressOf(fakeJli, "JLI_Launch"),
              static_cast<void*>(*function));
    function.reset();
    EXPECT_FALSE(isLibraryLoaded(fakeJli));
}

TEST(UnixDll, FailedFunctionLookUpClosesItsCopy) {
    {
        const Dll dll{tstrings::any(fakeJli)};
        // A destructor does not run for an object whose constructor throws, so the copy of the
        // library made for the function has to be released while the exception leaves.
        const auto error =
            errorOf([&] { DllFunction<void*> function(dll, tstrings::any("noSuchFunction")); });
        EXPECT_EQ("dlsym(" + fakeJli + ", noSuchFunction) failed. Error: " +
                      testing_support::dlsymErrorText(fakeJli, "noSuchFunction"),
                  error.rawMessage());
    }
    // Only the copy could still hold the library now.
    EXPECT_FALSE(isLibraryLoaded(fakeJli));
}
