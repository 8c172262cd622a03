// The standard streams of a console program. The program writes UTF-8 text; on
// Windows a stream that is a console gets it through WriteConsoleW, so Chinese
// shows right whatever the console's code page, while a redirected stream gets
// the UTF-8 bytes unchanged, with no carriage returns added (the same bytes as on
// Linux). POSIX streams need nothing. Call setUpStandardStreams once at start,
// before any output; the rest are free functions, thread-safe.
#pragma once

#include <cstdio>

namespace shelfwatch::sys {

void setUpStandardStreams();

// Whether `stream` is a terminal (a console window on Windows).
bool isTerminal(std::FILE* stream);

// Bytes written to `stream` go out unchanged (no text-mode translation).
void setBinaryMode(std::FILE* stream);

}  // namespace shelfwatch::sys
