// POSIX side of unicode_args.h: argv as given.
#include "sys/unicode_args.h"

namespace shelfwatch::sys {

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

}  // namespace shelfwatch::sys
