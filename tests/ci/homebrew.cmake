# The Homebrew formula runs only on a Mac with Homebrew; here it is loaded with a stand-in for
# Homebrew's formula language and its install and test steps are checked (skipped without ruby),
# and the source archive it builds from is made and compared with the checkout's HEAD.
find_program(OSTREL_RUBY ruby)
if(OSTREL_RUBY)
    add_test(NAME HomebrewFormula.BuildsWithCMakeAndTestsABundle
        COMMAND ${OSTREL_RUBY} ${CMAKE_CURRENT_LIST_DIR}/check-homebrew-formula
                ${PROJECT_SOURCE_DIR}/packaging/homebrew/ostrel.rb ${PROJECT_VERSION})
else()
    add_test(NAME HomebrewFormula.BuildsWithCMakeAndTestsABundle
        COMMAND ${CMAKE_COMMAND} -E echo "skipped: no ruby to load the formula with")
    set_tests_properties(HomebrewFormula.BuildsWithCMakeAndTestsABundle PROPERTIES
        SKIP_REGULAR_EXPRESSION "skipped: ")
endif()
add_test(NAME SourceArchive.HoldsHeadAndTheFormulaNamesIt
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-source-archive ${PROJECT_SOURCE_DIR}
            ${PROJECT_VERSION})
set_tests_properties(SourceArchive.HoldsHeadAndTheFormulaNamesIt PROPERTIES SKIP_RETURN_CODE 77)
