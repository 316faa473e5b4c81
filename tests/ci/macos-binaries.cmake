# The macOS binaries that scripts/build-macos cross-builds (run it first; .ci/run does) are
# checked with scripts/check-macos-binaries, the doctor's part with the ostrel built here. Their
# deployment target is this build's, which ostrel writes as LSMinimumSystemVersion (BundleTest).
# Skipped, with the reason, while they are not built or without python3. A Mac's workflow runs the
# same checks on its own universal build.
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
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME MacosBinaries.CrossBuiltAsOnAMac
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-macos-binaries
                --doctor $<TARGET_FILE:ostrel>
                --minimum-system-version ${CMAKE_OSX_DEPLOYMENT_TARGET} ${macos_dir})
    set_tests_properties(MacosBinaries.CrossBuiltAsOnAMac PROPERTIES SKIP_RETURN_CODE 77)
else()
    add_test(NAME MacosBinaries.CrossBuiltAsOnAMac
        COMMAND ${CMAKE_COMMAND} -E echo "skipped: no python3 to run the checks with")
    set_tests_properties(MacosBinaries.CrossBuiltAsOnAMac PROPERTIES
        SKIP_REGULAR_EXPRESSION "skipped: ")
endif()
