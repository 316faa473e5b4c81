"""The environment in which the tests run ostrel, Maven and what they start, as the C++ tests'
jvmProcess (tests/support/Jdk.cpp) sets it up."""

# Variables that would change what a JVM does, from the caller's shell.
JVM_VARIABLES = ("OSTREL_DEBUG", "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS",
                 "CLASSPATH")


def for_jvm(env):
    """env without the JVM's variables, and in a sanitizer build without the leak check in the
    processes that start a JVM (the launcher in ostrel's trial start): the JVM's threads still
    run at exit, and its own use of SIGSEGV breaks the checker."""
    env = {key: value for key, value in env.items() if key not in JVM_VARIABLES}
    if env.get("ASAN_OPTIONS"):
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    return env
