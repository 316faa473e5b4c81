# The verification's timer of bench/ calls the tool's own functions: it is built with the tests,
# so that a change of them that the timer does not follow fails every build, not the next
# bench/run verify (here; the cross build of the Mac binaries leaves it out). It registers no
# test: the benchmarks run only through bench/run.
if(NOT OSTREL_BUILD_BENCHMARKS AND NOT CMAKE_CROSSCOMPILING)
    add_executable(ostrel-bench-verify ${PROJECT_SOURCE_DIR}/bench/VerifyTimer.cpp)
    target_link_libraries(ostrel-bench-verify PRIVATE ostrel-tool-core)
endif()
