// POSIX side of console.h: streams are bytes already.
#include "sys/console.h"
#include <unistd.h>

namespace shelfwatch::sys {

void setUpStandardStreams() {}

bool isTerminal(std::FILE* stream) { return ::isatty(fileno(stream)) != 0; }

void setBinaryMode(std::FILE*) {}

}  // namespace shelfwatch::sys
