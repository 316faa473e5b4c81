#include "ParentDeath.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tool {

void endWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before the request was made would never send it.
    if (::getppid() != parent) {
        ::_exit(127);
    }
}

} // namespace tool
