# Included by CMake after its Darwin platform files (CMAKE_USER_MAKE_RULES_OVERRIDE, set by
# cmake/macos-cross.cmake): links with ld64.lld itself instead of through the compiler driver.
# The linker options are the ones a Mac's clang passes on to its ld64, written without the
# driver's -Wl, wrapping; LINKER: options in CMakeLists.txt reach the linker as they are. One
# option a Mac does not pass: -dead_strip, as the C++ runtime is linked in here and most of it is
# never called (a Mac loads the system's shared libc++ instead); it halves the launcher.
# Darwin's platform file enables run paths (and with them @rpath/ install names) only on a Mac
# whose version it reads from the system.
set(CMAKE_SHARED_LIBRARY_RUNTIME_C_FLAG "-rpath ")
set(CMAKE_SHARED_LIBRARY_RUNTIME_CXX_FLAG "-rpath ")
foreach(lang C CXX)
    set(CMAKE_${lang}_LINKER_WRAPPER_FLAG "")
    set(CMAKE_${lang}_LINKER_WRAPPER_FLAG_SEP "")
    # Zig refuses -Wl,-v; CMake's detection of the compiler adds it where the driver links.
    set(CMAKE_${lang}_VERBOSE_FLAG "-v")
    set(CMAKE_${lang}_LINK_FLAGS "-headerpad_max_install_names -dead_strip")
    set(CMAKE_${lang}_LINK_OPTIONS_PIE "-pie")
    set(CMAKE_${lang}_LINK_OPTIONS_NO_PIE "-no_pie")
    set(CMAKE_SHARED_LIBRARY_CREATE_${lang}_FLAGS "-dylib -headerpad_max_install_names -dead_strip")
    set(CMAKE_SHARED_MODULE_CREATE_${lang}_FLAGS "-bundle -headerpad_max_install_names -dead_strip")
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
