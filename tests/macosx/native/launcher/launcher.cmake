# The end-to-end tests assemble bundles around the built launcher and run it as a child process.
# ProbeJli stands in for the runtime's launcher library where the recording fake of the JLI tests
# is not enough: it shows the library search variable and enters main again from JLI_Launch.
find_package(Threads REQUIRED)
add_library(ostrel-probejli SHARED ${CMAKE_CURRENT_LIST_DIR}/ProbeJli.cpp)
target_link_libraries(ostrel-probejli PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(ostrel-probejli PRIVATE
    ${PROJECT_SOURCE_DIR}/src/share/native/applauncher)
add_dependencies(ostrel-tests ostrel-launcher ostrel-probejli)
target_compile_definitions(ostrel-tests PRIVATE
    OSTREL_LAUNCHER="${OSTREL_TESTED_LAUNCHER}"
    OSTREL_PROBEJLI="$<TARGET_FILE:ostrel-probejli>"
    OSTREL_HELLO_JAVA="${PROJECT_SOURCE_DIR}/samples/hello/Hello.java")
