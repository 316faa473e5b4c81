# libFuzzer target for the configuration parser and macro expansion, built only on request:
#   cmake -DOSTREL_FUZZ=ON -DOSTREL_SANITIZE=address,undefined -DCMAKE_CXX_COMPILER=clang++ ...
if(OSTREL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "OSTREL_FUZZ needs clang, which provides libFuzzer")
    endif()
    if(NOT OSTREL_SANITIZE)
        message(WARNING "OSTREL_FUZZ without OSTREL_SANITIZE=address,undefined finds crashes only")
    endif()
    # Coverage feedback from the library code under test, not only from the harness.
    target_compile_options(ostrel-core PRIVATE -fsanitize=fuzzer-no-link)
    add_executable(ostrel-fuzz-cfgfile ${CMAKE_CURRENT_LIST_DIR}/CfgFileFuzzer.cpp)
    target_compile_options(ostrel-fuzz-cfgfile PRIVATE -fsanitize=fuzzer)
    target_link_options(ostrel-fuzz-cfgfile PRIVATE -fsanitize=fuzzer)
    target_link_libraries(ostrel-fuzz-cfgfile PRIVATE ostrel-core)
endif()
