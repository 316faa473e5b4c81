# scripts/dependencies, run on stand-ins for id, sudo and apt-get: as root and through sudo it says
# what it installs, then installs it; where it can do neither it names the line to run and fails.
add_test(NAME Dependencies.InstallAsRootOrThroughSudoElseNameTheLine
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-dependencies ${PROJECT_SOURCE_DIR})
