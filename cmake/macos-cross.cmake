# Toolchain file: builds the project for macOS on Linux, through the same CMakeLists.txt branch
# (if(APPLE)) that a Mac takes. Everything that only the cross build needs lives here and in
# cmake/macos-cross/: the compiler, the linker and how CMake calls it, the stubs of the system's
# libraries. scripts/build-macos passes the variables below; by hand:
#
#   cmake -S . -B build/mac-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/macos-cross.cmake \
#       -DOSTREL_MACOS_ARCH=arm64 -DOSTREL_ZIG=/path/to/zig [-DOSTREL_LLVM_BIN=/usr/lib/llvm-14/bin]
#
# OSTREL_MACOS_ARCH  arm64 or x86_64: one architecture per build tree; llvm-lipo merges them.
# OSTREL_ZIG         the zig executable (0.11.0): its clang compiles, with the macOS headers, libc
#                    and libc++ headers it carries, and it builds libc++ for the target.
# OSTREL_LLVM_BIN    a directory with ld64.lld, llvm-ar, llvm-ranlib, llvm-nm, llvm-strip and
#                    llvm-install-name-tool (Debian: lld and llvm); default: the newest
#                    /usr/lib/llvm-N/bin that has them all.
#
# Zig's own Mach-O linker refuses -exported_symbols_list, which the launcher needs, so LLVM's
# ld64.lld links instead, called directly (cmake/macos-cross/link-rules.cmake), with:
# - the libc++, libc++abi and compiler-rt archives that zig builds for the target (a Mac links
#   the system's /usr/lib/libc++.1.dylib instead: here the C++ runtime is linked in statically);
# - zig's text stub of libSystem for the deployment target's major version;
# - the text stubs of cmake/macos-cross/sdk, an SDK-shaped tree that is the linker's only system
#   root, so that nothing of this Linux machine's /usr/lib is ever linked in.
#
# Adding a dependency: a library that macOS itself has (libarchive, libxml2, a framework) gets
# a text stub (.tbd: its install name, compatibility version, targets, the symbols used) under
# cmake/macos-cross/sdk/usr/lib or sdk/System/Library/Frameworks: find_library() searches that
# tree as it searches the SDK on a Mac. The tree holds only what a Mac's SDK holds, so no headers
# beyond zig's and our own declarations of the few framework calls the tool makes (a framework's
# Headers/, where zig carries none): headers that a Mac takes from a package (libarchive's, from Homebrew) are copied
# by scripts/build-macos from Debian's package into OSTREL_MACOS_PREFIX. A library that macOS
# lacks is built from Debian's sources with this toolchain, as scripts/build-macos builds
# GoogleTest and libplist, and installed there too. Those two trees are CMAKE_FIND_ROOT_PATH:
# nothing for the target is ever found in this machine's /usr.
cmake_minimum_required(VERSION 3.20)

set(OSTREL_MACOS_ARCH "" CACHE STRING "Architecture to build for: arm64 or x86_64")
set(OSTREL_ZIG "" CACHE FILEPATH "The zig executable that compiles for macOS")
set(OSTREL_LLVM_BIN "" CACHE PATH "Directory with ld64.lld and the llvm tools")
set(OSTREL_MACOS_PREFIX "" CACHE PATH "Where libraries built for this architecture are installed")
# try_compile() projects read this file again; they get the same choices.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTREL_MACOS_ARCH OSTREL_ZIG OSTREL_LLVM_BIN
     OSTREL_MACOS_PREFIX OSTREL_MACOS_RUNTIME OSTREL_MACOS_RUNTIME_OF)

if(OSTREL_MACOS_ARCH STREQUAL "arm64")
    set(_ostrel_zig_arch aarch64)
elseif(OSTREL_MACOS_ARCH STREQUAL "x86_64")
    set(_ostrel_zig_arch x86_64)
else()
    message(FATAL_ERROR "OSTREL_MACOS_ARCH must be arm64 or x86_64, not '${OSTREL_MACOS_ARCH}'")
endif()
if(NOT EXISTS "${OSTREL_ZIG}")
    message(FATAL_ERROR "OSTREL_ZIG must name the zig executable, not '${OSTREL_ZIG}' "
                        "(scripts/build-macos installs it)")
endif()
# The project sets its deployment target before project(); another project built with this
# file (GoogleTest) is given it on the command line.
if(NOT CMAKE_OSX_DEPLOYMENT_TARGET MATCHES "^([0-9]+)(\\.[0-9]+)*$")
    message(FATAL_ERROR "CMAKE_OSX_DEPLOYMENT_TARGET must be set, for example to 11.0, not "
                        "'${CMAKE_OSX_DEPLOYMENT_TARGET}'")
endif()
set(_ostrel_macos_major ${CMAKE_MATCH_1})

set(_ostrel_llvm_tools ld64.lld llvm-ar llvm-ranlib llvm-nm llvm-strip llvm-install-name-tool)
if(NOT OSTREL_LLVM_BIN)
    file(GLOB _ostrel_llvm_dirs LIST_DIRECTORIES true /usr/lib/llvm-*/bin)
    list(SORT _ostrel_llvm_dirs COMPARE NATURAL ORDER DESCENDING)
    foreach(dir ${_ostrel_llvm_dirs})
        set(_ostrel_complete TRUE)
        foreach(tool ${_ostrel_llvm_tools})
            if(NOT EXISTS ${dir}/${tool})
                set(_ostrel_complete FALSE)
            endif()
        endforeach()
        if(_ostrel_complete)
            set(OSTREL_LLVM_BIN ${dir} CACHE PATH "Directory with ld64.lld and the llvm tools"
                FORCE)
            break()
        endif()
    endforeach()
endif()
foreach(tool ${_ostrel_llvm_tools})
    if(NOT EXISTS "${OSTREL_LLVM_BIN}/${tool}")
        message(FATAL_ERROR "no ${tool} in OSTREL_LLVM_BIN '${OSTREL_LLVM_BIN}' "
                            "(Debian: apt-get install lld llvm)")
    endif()
endforeach()

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${OSTREL_MACOS_ARCH})

# zig cc and zig c++ are clang drivers: CMake identifies them as Clang and passes the target as
# --target=. The target's OS version picks zig's headers and must be the deployment target.
set(_ostrel_target ${_ostrel_zig_arch}-macos.${CMAKE_OSX_DEPLOYMENT_TARGET})
set(CMAKE_C_COMPILER ${OSTREL_ZIG})
set(CMAKE_C_COMPILER_ARG1 cc)
set(CMAKE_C_COMPILER_TARGET ${_ostrel_target})
set(CMAKE_CXX_COMPILER ${OSTREL_ZIG})
set(CMAKE_CXX_COMPILER_ARG1 c++)
set(CMAKE_CXX_COMPILER_TARGET ${_ostrel_target})
# Apple's clang keeps frame pointers (arm64's ABI requires them) and protects the stack; zig's
# clang does neither unless asked. The headers of the frameworks' stubs are found as a Mac's
# compiler finds the SDK's.
set(_ostrel_flags "-fno-omit-frame-pointer -fstack-protector -iframework \
${CMAKE_CURRENT_LIST_DIR}/macos-cross/sdk/System/Library/Frameworks")
set(CMAKE_C_FLAGS_INIT "${_ostrel_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_ostrel_flags}")

set(CMAKE_LINKER ${OSTREL_LLVM_BIN}/ld64.lld)
set(CMAKE_AR ${OSTREL_LLVM_BIN}/llvm-ar)
set(CMAKE_RANLIB ${OSTREL_LLVM_BIN}/llvm-ranlib)
set(CMAKE_NM ${OSTREL_LLVM_BIN}/llvm-nm)
# cmake --install --strip calls Apple's `strip -u -r` (keep the undefined symbols and those
# that dyld looks up), options that llvm-strip lacks: its default for a linked Mach-O file
# keeps the same, and the exports trie that dyld reads is never stripped.
set(CMAKE_STRIP ${CMAKE_BINARY_DIR}/CMakeFiles/ostrel-strip)
file(WRITE ${CMAKE_STRIP} "#!/bin/sh\nfor arg do\n    shift\n    case $arg in -u|-r) ;; \
*) set -- \"$@\" \"$arg\" ;; esac\ndone\nexec '${OSTREL_LLVM_BIN}/llvm-strip' \"$@\"\n")
file(CHMOD ${CMAKE_STRIP} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_NAME_TOOL ${OSTREL_LLVM_BIN}/llvm-install-name-tool)

# No macOS SDK here: CMake must neither look for one (xcrun) nor pass -isysroot.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "No SDK: zig carries the headers" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "One architecture per build tree" FORCE)

# Libraries, headers and packages for the target come only from its prefix and the stubs;
# programs from this machine.
set(CMAKE_FIND_ROOT_PATH ${OSTREL_MACOS_PREFIX} ${CMAKE_CURRENT_LIST_DIR}/macos-cross/sdk)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test executables are built here but run only on a Mac: GoogleTest's tests are listed when
# ctest runs them, not by running each executable after it is linked.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The C++ runtime that zig builds for the target (in its cache, ~/.cache/zig by default): the
# archives that zig's own link of a C++ program names, which -v prints. Asked again for another
# zig or target, or when zig's cache has lost them.
set(_ostrel_runtime_ok FALSE)
if(OSTREL_MACOS_RUNTIME AND OSTREL_MACOS_RUNTIME_OF STREQUAL "${OSTREL_ZIG} ${_ostrel_target}")
    set(_ostrel_runtime_ok TRUE)
    foreach(archive ${OSTREL_MACOS_RUNTIME})
        if(NOT EXISTS ${archive})
            set(_ostrel_runtime_ok FALSE)
        endif()
    endforeach()
endif()
if(NOT _ostrel_runtime_ok)
    set(_ostrel_probe ${CMAKE_BINARY_DIR}/CMakeFiles/ostrel-macos-runtime)
    file(MAKE_DIRECTORY ${_ostrel_probe})
    file(WRITE ${_ostrel_probe}/probe.cpp
         "#include <string>\nint main() { return std::string().size(); }\n")
    execute_process(COMMAND ${OSTREL_ZIG} c++ --target=${_ostrel_target} -O2 -v
                            probe.cpp -o probe
                    WORKING_DIRECTORY ${_ostrel_probe}
                    RESULT_VARIABLE _ostrel_result OUTPUT_VARIABLE _ostrel_out
                    ERROR_VARIABLE _ostrel_out)
    set(_ostrel_runtime)
    foreach(name libcompiler_rt.a libc++abi.a libc++.a)
        string(REPLACE "+" "\\+" _ostrel_pattern "${name}")
        string(REGEX MATCH "\nzig ld [^\n]* ([^ \n]*/${_ostrel_pattern})[ \n]" _ostrel_match
               "\n${_ostrel_out}")
        if(NOT _ostrel_result EQUAL 0 OR NOT CMAKE_MATCH_1)
            message(FATAL_ERROR "zig did not build ${name} for ${_ostrel_target} "
                                "(${_ostrel_result}):\n${_ostrel_out}")
        endif()
        list(APPEND _ostrel_runtime ${CMAKE_MATCH_1})
    endforeach()
    set(OSTREL_MACOS_RUNTIME ${_ostrel_runtime} CACHE INTERNAL "zig's C++ runtime archives")
    set(OSTREL_MACOS_RUNTIME_OF "${OSTREL_ZIG} ${_ostrel_target}" CACHE INTERNAL
        "The zig and target that OSTREL_MACOS_RUNTIME was built by and for")
endif()

# zig finds its lib directory beside its real path; so does this.
get_filename_component(_ostrel_libsystem ${OSTREL_ZIG} REALPATH)
get_filename_component(_ostrel_libsystem ${_ostrel_libsystem} DIRECTORY)
set(_ostrel_libsystem ${_ostrel_libsystem}/lib/libc/darwin/libSystem.${_ostrel_macos_major}.tbd)
if(NOT EXISTS ${_ostrel_libsystem})
    message(FATAL_ERROR "zig has no libSystem stub for macOS ${_ostrel_macos_major} "
                        "(${_ostrel_libsystem}): choose another CMAKE_OSX_DEPLOYMENT_TARGET")
endif()

# What every link passes to ld64.lld, read by the link rules: the platform and its versions
# (the SDK is zig's headers of the deployment target's version), the system root, and at the
# end the runtime and libSystem.
set(OSTREL_MACOS_LINK_FIRST
    "-arch ${OSTREL_MACOS_ARCH} -platform_version macos ${CMAKE_OSX_DEPLOYMENT_TARGET} \
${CMAKE_OSX_DEPLOYMENT_TARGET} -syslibroot ${CMAKE_CURRENT_LIST_DIR}/macos-cross/sdk")
list(JOIN OSTREL_MACOS_RUNTIME " " OSTREL_MACOS_LINK_LAST)
string(APPEND OSTREL_MACOS_LINK_LAST " ${_ostrel_libsystem}")
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/macos-cross/link-rules.cmake)
