// The portable part of paths.h: UTF-8 through char8_t, which std::filesystem
// turns into UTF-16 on Windows and keeps as bytes elsewhere.
#include "sys/paths.h"

namespace shelfwatch::sys {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace shelfwatch::sys
