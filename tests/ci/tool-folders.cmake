# The tool's folders depend on each other one way only; the check reads the includes of every
# source. Skipped, with the reason, without python3.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME ToolFolders.DependOnEachOtherOneWayOnly
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-tool-folders
                ${PROJECT_SOURCE_DIR})
else()
    add_test(NAME ToolFolders.DependOnEachOtherOneWayOnly
        COMMAND ${CMAKE_COMMAND} -E echo "skipped: no python3 to read the includes with")
    set_tests_properties(ToolFolders.DependOnEachOtherOneWayOnly PROPERTIES
        SKIP_REGULAR_EXPRESSION "skipped: ")
endif()
