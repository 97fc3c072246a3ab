#include "core/secrets/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace quintaro {

void ForbidCoreDumps()
{
    // Lowering a limit and giving up dumpability are always allowed, so
    // neither can fail here.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace quintaro
