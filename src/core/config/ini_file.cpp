#include "config/ini_file.h"

#include "config/data_dir.h"
#include "sys/interrupt_watch.h"

#include "sys/paths.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>

namespace shelfwatch::config {

namespace {

// One mutex per file (by absolute path), so that a read never sees another
// thread's write half applied and two writes never lose each other's change.
std::mutex& fileMutex(const std::filesystem::path& file) {
    static std::mutex registryMutex;
    static std::map<std::filesystem::path::string_type, std::unique_ptr<std::mutex>> registry;
    const std::filesystem::path key = sys::absolutePath(file).lexically_normal();
    std::lock_guard<std::mutex> guard(registryMutex);
    std::unique_ptr<std::mutex>& slot = registry[key.native()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct IniText {
    std::vector<std::string> lines;  // without line ends
    std::string eol = "\r\n";
    bool exists = false;
    bool readable = true;
};

// Why `file` cannot be read ("" when it can, or is missing); `exists` says
// whether there is anything under the name.
std::string problemOf(const std::filesystem::path& file, bool& exists) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    exists = !ec && std::filesystem::exists(status);
    if (!exists) return {};
    if (std::filesystem::is_directory(status)) return "is a folder";
    // A device or a pipe (a link to /dev/zero) would be read without end.
    std::string notRegular = dataFileProblem(file);
    if (!notRegular.empty()) return notRegular;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return "its size cannot be read";
    if (size > kMaxIniBytes) {
        return "is larger than " + std::to_string(kMaxIniBytes >> 20) + " MiB (" + std::to_string(size) +
               " bytes)";
    }
    return {};
}

// The file's bytes, at most kMaxIniBytes of them (a file may grow while it is read).
bool readBounded(const std::filesystem::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.clear();
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxIniBytes) return false;
    }
    return !in.bad();
}

IniText load(const std::filesystem::path& file) {
    IniText ini;
    bool exists = false;
    const std::string problem = problemOf(file, exists);
    if (!exists) return ini;
    ini.exists = true;
    std::string bytes;
    if (!problem.empty() || !readBounded(file, bytes)) {
        ini.readable = false;
        return ini;
    }
    std::size_t from = 0;
    bool sawEol = false;
    while (from < bytes.size()) {
        std::size_t nl = bytes.find('\n', from);
        std::string line = bytes.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        else if (nl != std::string::npos && !sawEol)
            ini.eol = "\n";
        if (nl != std::string::npos) sawEol = true;
        ini.lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return ini;
}

// What one line is, for the profile functions.
struct Line {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed, outer quotes removed
};

Line classify(const std::string& raw, bool first) {
    std::string_view text(raw);
    if (first && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Line line;
    const std::string trimmed = trimBlanks(text);
    if (trimmed.empty() || trimmed.front() == ';') return line;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        line.kind = Line::kSection;
        line.name = trimBlanks(
            std::string_view(trimmed).substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string::npos) return line;
    line.kind = Line::kKey;
    line.name = trimBlanks(std::string_view(trimmed).substr(0, eq));
    line.value = trimBlanks(std::string_view(trimmed).substr(eq + 1));
    if (line.value.size() >= 2 && (line.value.front() == '"' || line.value.front() == '\'') &&
        line.value.back() == line.value.front())
        line.value = line.value.substr(1, line.value.size() - 2);
    return line;
}

// Index of the first header line of `section`, or -1.
long findSection(const std::vector<std::string>& lines, const std::string& section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = classify(lines[i], i == 0);
        if (line.kind == Line::kSection && sameName(line.name, section)) return static_cast<long>(i);
    }
    return -1;
}

// One past the last line that belongs to the section starting at `header`.
std::size_t sectionEnd(const std::vector<std::string>& lines, std::size_t header) {
    std::size_t i = header + 1;
    while (i < lines.size() && classify(lines[i], false).kind != Line::kSection) ++i;
    return i;
}

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// The new text goes to a temporary file beside the old one, is flushed to the
// disk and only then renamed over it: the file is always either the old or the
// new version, never a torn mixture.
bool store(const std::filesystem::path& file, const IniText& ini) {
    std::string bytes;
    for (const std::string& line : ini.lines) bytes += line + ini.eol;
    std::error_code ec;
    const std::filesystem::path dir = file.parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    static std::mutex seedMutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::uint64_t salt;
    {
        std::lock_guard<std::mutex> guard(seedMutex);
        salt = random();
    }
    std::filesystem::path tempName = file;
    tempName += ".tmp" + std::to_string(salt % 1000000007u);
    sys::TemporaryFile guard(tempName);
    const std::filesystem::path& temp = guard.path();
    FILE* out = sys::openFile(temp, "wb");
    if (!out) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = sys::syncFile(out) && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok) {
        std::filesystem::rename(temp, file, ec);
        ok = !ec;
    }
    if (ok) guard.keep();
    return ok;
}

}  // namespace

bool checkIniFile(const std::filesystem::path& file, std::string& error) {
    bool exists = false;
    std::string problem = problemOf(file, exists);
    if (problem.empty() && exists) {
        std::string bytes;
        if (!readBounded(file, bytes)) problem = "cannot be read";
    }
    if (problem.empty()) return true;
    const std::u8string name = file.u8string();
    error = std::string(name.begin(), name.end()) + " " + problem;
    return false;
}

std::string iniRead(const std::filesystem::path& file, const std::string& section, const std::string& key,
                    const std::string& defaultValue) {
    std::lock_guard<std::mutex> guard(fileMutex(file));
    const IniText ini = load(file);
    const long header = findSection(ini.lines, section);
    if (header < 0) return defaultValue;
    const std::size_t end = sectionEnd(ini.lines, static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
        const Line line = classify(ini.lines[i], false);
        if (line.kind == Line::kKey && sameName(line.name, key)) return line.value;
    }
    return defaultValue;
}

bool iniWrite(const std::filesystem::path& file, const std::string& section, const std::string& key,
              const std::string& value) {
    std::lock_guard<std::mutex> guard(fileMutex(file));
    IniText ini = load(file);
    if (!ini.readable) return false;
    const std::string entry = oneLine(key) + "=" + oneLine(value);
    const long header = findSection(ini.lines, section);
    if (header < 0) {
        ini.lines.push_back("[" + oneLine(section) + "]");
        ini.lines.push_back(entry);
        return store(file, ini);
    }
    const std::size_t end = sectionEnd(ini.lines, static_cast<std::size_t>(header));
    std::size_t insertAt = static_cast<std::size_t>(header) + 1;
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
        const Line line = classify(ini.lines[i], false);
        if (line.kind == Line::kKey && sameName(line.name, key)) {
            ini.lines[i] = entry;
            return store(file, ini);
        }
        if (!trimBlanks(ini.lines[i]).empty()) insertAt = i + 1;
    }
    ini.lines.insert(ini.lines.begin() + static_cast<long>(insertAt), entry);
    return store(file, ini);
}

bool iniDeleteSection(const std::filesystem::path& file, const std::string& section) {
    std::lock_guard<std::mutex> guard(fileMutex(file));
    IniText ini = load(file);
    if (!ini.exists) return true;
    if (!ini.readable) return false;
    bool changed = false;
    // Every copy of the section goes, so none of its keys can resurface.
    for (long header = findSection(ini.lines, section); header >= 0;
         header = findSection(ini.lines, section)) {
        const std::size_t end = sectionEnd(ini.lines, static_cast<std::size_t>(header));
        ini.lines.erase(ini.lines.begin() + header, ini.lines.begin() + static_cast<long>(end));
        changed = true;
    }
    return changed ? store(file, ini) : true;
}

std::vector<std::string> iniSectionNames(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> guard(fileMutex(file));
    const IniText ini = load(file);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        const Line line = classify(ini.lines[i], i == 0);
        if (line.kind != Line::kSection) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || sameName(n, line.name);
        if (!seen) names.push_back(line.name);
    }
    return names;
}

bool iniReplaceSections(const std::filesystem::path& file, const std::vector<IniSection>& sections) {
    std::lock_guard<std::mutex> guard(fileMutex(file));
    IniText ini = load(file);
    if (!ini.readable) return false;
    std::size_t preamble = 0;
    while (preamble < ini.lines.size() && classify(ini.lines[preamble], preamble == 0).kind != Line::kSection)
        ++preamble;
    ini.lines.resize(preamble);
    for (const IniSection& section : sections) {
        ini.lines.push_back("[" + oneLine(section.name) + "]");
        for (const auto& [key, value] : section.keys) ini.lines.push_back(oneLine(key) + "=" + oneLine(value));
    }
    return store(file, ini);
}

namespace {

std::string lowerAscii(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

bool IniDocument::load(const std::filesystem::path& file, std::string& error) {
    m_names.clear();
    m_sections.clear();
    IniText ini;
    {
        std::lock_guard<std::mutex> guard(fileMutex(file));
        ini = config::load(file);
    }
    if (!ini.readable) {
        if (checkIniFile(file, error)) {
            const std::u8string name = file.u8string();
            error = std::string(name.begin(), name.end()) + " cannot be read";
        }
        return false;
    }
    // As iniRead: a section's keys are those of its first header; a key's
    // value is its first line.
    std::unordered_map<std::string, std::string>* current = nullptr;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        const Line line = classify(ini.lines[i], i == 0);
        if (line.kind == Line::kSection) {
            auto [at, added] = m_sections.try_emplace(lowerAscii(line.name));
            current = added ? &at->second : nullptr;
            if (added) m_names.push_back(line.name);
        } else if (line.kind == Line::kKey && current != nullptr) {
            current->try_emplace(lowerAscii(line.name), line.value);
        }
    }
    return true;
}

std::string IniDocument::read(const std::string& section, const std::string& key,
                              const std::string& defaultValue) const {
    const auto found = m_sections.find(lowerAscii(section));
    if (found == m_sections.end()) return defaultValue;
    const auto value = found->second.find(lowerAscii(key));
    return value == found->second.end() ? defaultValue : value->second;
}

}  // namespace shelfwatch::config
