# The macOS binaries that scripts/build-macos cross-builds (run it first; .ci/run does) are
# checked with scripts/check-macos-binaries against the stubs they were linked with, the doctor's
# part with the ostrel built here; and copies of them with a fault planted in each show that the
# checker refuses each fault. Their deployment target is this build's, which ostrel writes as
# LSMinimumSystemVersion (BundleTest). Skipped, with the reason, while they are not built or
# without python3. The macOS workflow runs the same checks on a Mac, with its SDK.
if(CMAKE_CROSSCOMPILING OR APPLE)
    return()
endif()
set(OSTREL_MACOS_DIR "" CACHE PATH
    "The macOS binaries to check (default: \$OSTREL_MACOS_DIR, or build/macos in the checkout)")
if(OSTREL_MACOS_DIR)
    set(macos_dir ${OSTREL_MACOS_DIR})
elseif(DEFINED ENV{OSTREL_MACOS_DIR})
    set(macos_dir $ENV{OSTREL_MACOS_DIR})
else()
    set(macos_dir ${PROJECT_SOURCE_DIR}/build/macos)
endif()
# Where CrossBuiltNativeCodeTest finds the dynamic libraries that scripts/build-macos builds
# for it, and the launcher.
target_compile_definitions(ostrel-tests PRIVATE OSTREL_MACOS_DIR="${macos_dir}")
set(checker ${PROJECT_SOURCE_DIR}/scripts/check-macos-binaries)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME MacosBinaries.CrossBuiltAsOnAMac
        COMMAND ${Python3_EXECUTABLE} ${checker} --sdk ${macos_dir}/sdk
                --doctor $<TARGET_FILE:ostrel>
                --minimum-system-version ${CMAKE_OSX_DEPLOYMENT_TARGET} ${macos_dir})
    add_test(NAME MacosBinaries.CheckerRefusesWhatAMacRefuses
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-macos-binaries-faults
                ${checker} ${macos_dir})
    set_tests_properties(MacosBinaries.CrossBuiltAsOnAMac
        MacosBinaries.CheckerRefusesWhatAMacRefuses PROPERTIES SKIP_RETURN_CODE 77)
else()
    foreach(name CrossBuiltAsOnAMac CheckerRefusesWhatAMacRefuses)
        add_test(NAME MacosBinaries.${name}
            COMMAND ${CMAKE_COMMAND} -E echo "skipped: no python3 to run the checks with")
        set_tests_properties(MacosBinaries.${name} PROPERTIES
            SKIP_REGULAR_EXPRESSION "skipped: ")
    endforeach()
endif()
