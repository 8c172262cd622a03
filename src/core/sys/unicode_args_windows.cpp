// Windows side of unicode_args.h: GetCommandLineW split by CommandLineToArgvW.
#include "sys/unicode_args.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>  // needs windows.h first
// clang-format on

namespace shelfwatch::sys {
namespace {

std::string toUtf8(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide && count == argc) {
        for (int i = 0; i < count; ++i) args.push_back(toUtf8(wide[i]));
    } else {
        // The C runtime split it differently: keep its (ANSI) view.
        for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    }
    if (wide) LocalFree(wide);
    return args;
}

}  // namespace shelfwatch::sys
