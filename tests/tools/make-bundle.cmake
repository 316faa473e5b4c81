# The bundle assembly script, run by its own tests and by the end-to-end tests with a real JDK.
target_compile_definitions(ostrel-tests PRIVATE
    OSTREL_MAKE_BUNDLE="${PROJECT_SOURCE_DIR}/tools/make-bundle")
