// INI files in GBK, with the semantics of the classic profile functions the
// program's settings and task files are written for: section and key names match
// without regard to ASCII case, values are trimmed of surrounding blanks, a
// missing file or key reads as the default. Every write rewrites the file through
// a temporary file and a rename, so a crash never leaves it half-written.
// Calls on the same file are serialised within the process. Only a regular
// file of at most kMaxIniBytes is read: a larger one, or a device or pipe in its
// place (a link to /dev/zero), reads as unreadable (defaults; writes refused),
// and checkIniFile says why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shelfwatch::config {

// The largest settings or task file read: far above any real one (10 000
// tasks take about 400 KB).
inline constexpr std::uintmax_t kMaxIniBytes = std::uintmax_t{16} << 20;

// Whether `file` can be read as an INI file: true when it is missing or a
// readable regular file within the size bound; otherwise false with `error`
// (English, with the file's name) saying why.
bool checkIniFile(const std::filesystem::path& file, std::string& error);

std::string iniRead(const std::filesystem::path& file, const std::string& section, const std::string& key,
                    const std::string& defaultValue);
// Creates the file and the section when needed; false when the file cannot be written.
bool iniWrite(const std::filesystem::path& file, const std::string& section, const std::string& key,
              const std::string& value);
bool iniDeleteSection(const std::filesystem::path& file, const std::string& section);
// Section names in file order (each once).
std::vector<std::string> iniSectionNames(const std::filesystem::path& file);

// One section to write: its name and its keys in order.
struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
};

// Replaces every section of the file by `sections`, in one write (the lines
// before the first section stay): what a sequence of iniDeleteSection and
// iniWrite calls would leave, without rewriting the file once per key. False,
// with the file untouched, when it cannot be read or written.
bool iniReplaceSections(const std::filesystem::path& file, const std::vector<IniSection>& sections);

// One INI file read once, for files read key by key: section names and reads
// give what iniSectionNames and iniRead give on the file as it was loaded, in
// time linear in the file's size for the load and constant per read. Immutable
// after load; any thread.
class IniDocument {
  public:
    // A missing file is an empty document. False with `error` (as checkIniFile)
    // when the file cannot be read; the document is empty then.
    bool load(const std::filesystem::path& file, std::string& error);

    const std::vector<std::string>& sectionNames() const { return m_names; }
    std::string read(const std::string& section, const std::string& key,
                     const std::string& defaultValue) const;

  private:
    std::vector<std::string> m_names;
    // By ASCII-lower-cased name: the keys of the first section of that name,
    // each key's first value.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> m_sections;
};

}  // namespace shelfwatch::config
