// POSIX side of thread_priority.h.
#include "sys/thread_priority.h"
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace shelfwatch::sys {

void lowerThisThreadPriority() {
#if defined(__linux__)
    // On Linux the nice value is the thread's own (PRIO_PROCESS with a thread id).
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, thread, nice + 5 > 19 ? 19 : nice + 5);
#endif
}

}  // namespace shelfwatch::sys
