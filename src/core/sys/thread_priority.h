// The scheduling priority of the calling thread, which differs between
// operating systems. Free function; thread-safe.
#pragma once

namespace shelfwatch::sys {

// Lowers the calling thread's priority a step, for a helper thread that feeds
// or drains the thread doing the main work (a workbook's inflating, the
// statistics' storing): on a busy machine the main thread then keeps its core
// and the helpers take what is left. A thread cannot raise it again; it lasts
// until the thread ends. Failing (not allowed, not supported) changes nothing.
void lowerThisThreadPriority();

}  // namespace shelfwatch::sys
