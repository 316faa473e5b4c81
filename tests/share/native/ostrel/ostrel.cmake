# The tool's tests run the built ostrel as a child where its own path matters (it finds the
# launcher beside itself), and check Info.plist against the deployment target it was built for
# and the version against the project's.
add_dependencies(ostrel-tests ostrel ostrel-launcher)
target_compile_definitions(ostrel-tests PRIVATE
    OSTREL_TOOL="${OSTREL_TESTED_TOOL}"
    OSTREL_TEST_BINARY_DIR="$<TARGET_FILE_DIR:ostrel-tests>"
    OSTREL_MINIMUM_SYSTEM_VERSION="${CMAKE_OSX_DEPLOYMENT_TARGET}"
    OSTREL_VERSION="${PROJECT_VERSION}")
