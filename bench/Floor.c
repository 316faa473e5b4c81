/* The floor of the overhead benchmark: the least a native launcher must do, which is to load the
 * runtime launcher library and call its JLI_Launch with the command line.
 *
 *   ostrel-bench-floor LIBRARY [ARGUMENT]...
 *
 * JLI_Launch gets LIBRARY's arguments as its argv, as a launcher passes its command line on. The
 * library is opened with the flags the launcher uses. Exit status: 0 when JLI_Launch returned 0. */

#include <dlfcn.h>
#include <stddef.h>

#include "JliLaunch.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_LAZY);
    if (!library) {
        return 1;
    }
    JliLaunchFunction* launch = (JliLaunchFunction*)dlsym(library, "JLI_Launch");
    if (!launch) {
        return 1;
    }
    int result = launch(argc - 1, argv + 1, 0, NULL, 0, NULL, "", "", "java", "java", 0, 0, 0, 0);
    dlclose(library);
    return result == 0 ? 0 : 1;
}
