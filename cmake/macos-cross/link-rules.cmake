# Included by CMake after its Darwin platform files (CMAKE_USER_MAKE_RULES_OVERRIDE, set by
# cmake/macos-cross.cmake): links with ld64.lld itself instead of through the compiler driver.
# The linker options are the ones a Mac's clang passes on to its ld64, written without the
# driver's -Wl, wrapping; LINKER: options in CMakeLists.txt reach the linker as they are. Two
# options a Mac does not pass: -dead_strip, as the C++ runtime is linked in here and most of it
# is never called (a Mac loads the system's shared libc++ instead), which halves the launcher; and
# -S, no debug map, which would name each object file of this machine by its absolute path and
# time, so that builds in two directories are identical (the file's UUID is a hash of it all).
#
# Nor is there debug information to map: -g0 in the build types that optimise. No Mac could read it (it stays
# in this machine's object files), and clang 16 writes the absolute path of each unnamed struct
# into it, which -ffile-prefix-map does not reach and which moves the sections after it, so that
# two checkouts gave binaries with different unwind tables.
# Darwin's platform file enables run paths (and with them @rpath/ install names) only on a Mac
# whose version it reads from the system.
set(CMAKE_SHARED_LIBRARY_RUNTIME_C_FLAG "-rpath ")
set(CMAKE_SHARED_LIBRARY_RUNTIME_CXX_FLAG "-rpath ")
foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELEASE_INIT "-O3 -DNDEBUG -g0")
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO_INIT "-O2 -DNDEBUG -g0")
    set(CMAKE_${lang}_FLAGS_MINSIZEREL_INIT "-Os -DNDEBUG -g0")
    set(CMAKE_${lang}_LINKER_WRAPPER_FLAG "")
    set(CMAKE_${lang}_LINKER_WRAPPER_FLAG_SEP "")
    # Zig refuses -Wl,-v; CMake's detection of the compiler adds it where the driver links.
    set(CMAKE_${lang}_VERBOSE_FLAG "-v")
    set(CMAKE_${lang}_LINK_FLAGS "-headerpad_max_install_names -dead_strip -S")
    set(CMAKE_${lang}_LINK_OPTIONS_PIE "-pie")
    set(CMAKE_${lang}_LINK_OPTIONS_NO_PIE "-no_pie")
    set(CMAKE_SHARED_LIBRARY_CREATE_${lang}_FLAGS
        "-dylib -headerpad_max_install_names -dead_strip -S")
    set(CMAKE_SHARED_MODULE_CREATE_${lang}_FLAGS
        "-bundle -headerpad_max_install_names -dead_strip -S")
    set(CMAKE_SHARED_MODULE_LOADER_${lang}_FLAG "-bundle_loader ")

    set(CMAKE_${lang}_LINK_EXECUTABLE
        "<CMAKE_LINKER> ${OSTREL_MACOS_LINK_FIRST} <CMAKE_${lang}_LINK_FLAGS> <LINK_FLAGS> \
<OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${OSTREL_MACOS_LINK_LAST}")
    set(CMAKE_${lang}_CREATE_SHARED_LIBRARY
        "<CMAKE_LINKER> ${OSTREL_MACOS_LINK_FIRST} <CMAKE_SHARED_LIBRARY_CREATE_${lang}_FLAGS> \
<LINK_FLAGS> -o <TARGET> <SONAME_FLAG> <TARGET_INSTALLNAME_DIR><TARGET_SONAME> <OBJECTS> \
<LINK_LIBRARIES> ${OSTREL_MACOS_LINK_LAST}")
    set(CMAKE_${lang}_CREATE_SHARED_MODULE
        "<CMAKE_LINKER> ${OSTREL_MACOS_LINK_FIRST} <CMAKE_SHARED_MODULE_CREATE_${lang}_FLAGS> \
<LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES> ${OSTREL_MACOS_LINK_LAST}")
endforeach()
