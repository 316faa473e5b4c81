# Stand-ins for the Java runtime's launcher library: one whose JLI_Launch records its arguments
# (see FakeJli.cpp) and one without JLI_Launch.
add_library(ostrel-fakejli SHARED ${CMAKE_CURRENT_LIST_DIR}/FakeJli.cpp)
add_library(ostrel-nojli SHARED ${CMAKE_CURRENT_LIST_DIR}/NoJli.cpp)
target_include_directories(ostrel-fakejli PRIVATE
    ${PROJECT_SOURCE_DIR}/src/share/native/applauncher)
add_dependencies(ostrel-tests ostrel-fakejli ostrel-nojli)
# FakeJliRecord.h, the record format, for the tests that read one.
target_include_directories(ostrel-tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(ostrel-tests PRIVATE
    OSTREL_FAKEJLI="$<TARGET_FILE:ostrel-fakejli>"
    OSTREL_NOJLI="$<TARGET_FILE:ostrel-nojli>")
