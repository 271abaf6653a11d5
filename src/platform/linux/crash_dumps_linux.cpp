#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/crash_dumps.h"

namespace kelvora::platform {

void keep_out_of_crash_dumps() {
    // The hard limit too: nothing started later in the process can raise it again.
    const struct rlimit none = {0, 0};
    (void)setrlimit(RLIMIT_CORE, &none);
    (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace kelvora::platform
