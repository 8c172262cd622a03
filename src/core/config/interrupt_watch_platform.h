// Between the interrupt watch and its platform file: what the platform's handler
// calls, and what the platform provides. Not for other modules.
#pragma once

#include <filesystem>

namespace shelfwatch::config::interrupt {

// Called by the platform's handler for each request, with its number. Asks the
// newest InterruptStop on the first request; otherwise removes the registered
// temporary files and calls endNow. Only async-signal-safe calls inside.
void onRequest(int signal) noexcept;

// Removes every registered temporary file; async-signal-safe.
void removeTemporaries() noexcept;

// Platform: remove the file of that native name now (async-signal-safe).
void removeFileNow(const std::filesystem::path::value_type* name) noexcept;
// Platform: install the handler for the requests (called once).
void installHandlers();
// Platform: end the process now because of request `signal`, as the request
// would have ended it without a handler. Async-signal-safe; never returns.
[[noreturn]] void endNow(int signal) noexcept;

}  // namespace shelfwatch::config::interrupt
