#ifndef OSTREL_JLILAUNCH_H
#define OSTREL_JLILAUNCH_H

/* The entry point of the Java runtime's launcher library, which the launcher looks up by name and
 * calls with the java command line. One declaration for every side of that call: the launcher,
 * the stand-in runtime libraries of the tests and the benchmarks, and the benchmark floor, so
 * that a definition that drifts from it does not compile. Plain C, for the C files among them.
 * The three boolean parameters are one byte wide. */

#ifdef __cplusplus
extern "C" {
#endif

/* The function's type; a pointer found with dlsym is a JliLaunchFunction*. */
typedef int JliLaunchFunction(int argc, char** argv, int jargc, const char** jargv, int appclassc,
                              const char** appclassv, const char* fullversion,
                              const char* dotversion, const char* pname, const char* lname,
                              unsigned char javaargs, unsigned char cpwildcard, unsigned char javaw,
                              int ergo);

JliLaunchFunction JLI_Launch;

#ifdef __cplusplus
}
#endif

#endif
