# Checks that ostrel-launcher exports exactly main and its four jvmLauncher* functions.
# Included by tests/CMakeLists.txt, it registers the test; run with cmake -P, it is the test.
# Sanitizer builds are left out: their runtimes make the executable export what they bind to.
if(NOT CMAKE_SCRIPT_MODE_FILE)
    if(NOT APPLE AND NOT OSTREL_SANITIZE)
        add_test(NAME LauncherExports.ExactlyMainAndTheCInterface
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLAUNCHER=$<TARGET_FILE:ostrel-launcher>
                    -P ${CMAKE_CURRENT_LIST_FILE})
    endif()
    return()
endif()

execute_process(COMMAND ${NM} -D --defined-only ${LAUNCHER}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LAUNCHER}: ${result}")
endif()

string(REPLACE "\n" ";" lines "${symbols}")
set(exported)
foreach(line ${lines})
    # "<address> <type> <name>". Versioned names (stderr@GLIBC_...) are copies of C library data
    # that the executable holds for the C library: they are not ours.
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^@ ]+)$")
        list(APPEND exported ${CMAKE_MATCH_1})
    endif()
endforeach()
list(SORT exported)

set(expected jvmLauncherCreateJvmlLauncherData jvmLauncherGetAPI jvmLauncherLog
    jvmLauncherStartJvm main)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "ostrel-launcher exports [${exported}], expected [${expected}]\n${symbols}")
endif()
