# A small executable that prints SysInfo::getProcessModulePath(), started by MacSysInfoTest
# through symbolic links; MacSysInfoTest also compares the test binary's own path with its file.
add_executable(ostrel-module-path-probe ${CMAKE_CURRENT_LIST_DIR}/ModulePathProbe.cpp)
target_link_libraries(ostrel-module-path-probe PRIVATE ostrel-core)
add_dependencies(ostrel-tests ostrel-module-path-probe)
target_compile_definitions(ostrel-tests PRIVATE
    OSTREL_MODULE_PATH_PROBE="$<TARGET_FILE:ostrel-module-path-probe>"
    OSTREL_TESTS_BINARY="$<TARGET_FILE:ostrel-tests>")
