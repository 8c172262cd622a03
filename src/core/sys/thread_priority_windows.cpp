// Windows side of thread_priority.h.
#include "sys/thread_priority.h"
#include <windows.h>

namespace shelfwatch::sys {

void lowerThisThreadPriority() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace shelfwatch::sys
