# The macOS workflow runs only on the hosting service; here its YAML is parsed and its steps are
# checked. Skipped, with the reason, without python3 or its yaml module.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME MacosWorkflow.BuildsAndTestsOnBothRunners
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-macos-workflow
                ${PROJECT_SOURCE_DIR}/.github/workflows/macos.yml)
    set_tests_properties(MacosWorkflow.BuildsAndTestsOnBothRunners PROPERTIES SKIP_RETURN_CODE 77)
else()
    add_test(NAME MacosWorkflow.BuildsAndTestsOnBothRunners
        COMMAND ${CMAKE_COMMAND} -E echo "skipped: no python3 to parse the workflow with")
    set_tests_properties(MacosWorkflow.BuildsAndTestsOnBothRunners PROPERTIES
        SKIP_REGULAR_EXPRESSION "skipped: ")
endif()
