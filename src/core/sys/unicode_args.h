// The program's command-line arguments as UTF-8 text. POSIX hands them over as
// the bytes typed (UTF-8 in any usual locale); Windows hands narrow arguments
// over in the ANSI code page, where a Chinese keyword is lost, so they are taken
// from the wide command line instead. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace shelfwatch::sys {

// Every argument, argv[0] included, as UTF-8.
std::vector<std::string> utf8Arguments(int argc, char** argv);

}  // namespace shelfwatch::sys
