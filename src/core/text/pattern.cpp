#include "text/pattern.h"

#include "text/gbk_text.h"

#include <re2/re2.h>

#include <stdexcept>
#include <string>

namespace shelfwatch::text {

namespace {

re2::RE2::Options byteOptions() {
    re2::RE2::Options options;
    // Latin-1: one byte, one character, so GBK text is matched byte for byte.
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_dot_nl(true);
    options.set_longest_match(false);
    options.set_case_sensitive(true);
    options.set_log_errors(false);
    return options;
}

bool isMeta(char c) { return std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos; }

// Whether `expression` has an alternation outside every group, which would let
// a match begin some other way than its first literal text.
bool hasTopLevelAlternation(std::string_view expression) {
    int depth = 0;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            // A class: "]" first (or after "^") is a member, not the end.
            std::size_t j = i + 1;
            if (j < expression.size() && expression[j] == '^') ++j;
            if (j < expression.size() && expression[j] == ']') ++j;
            while (j < expression.size() && expression[j] != ']') j += expression[j] == '\\' ? 2 : 1;
            i = j;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '|' && depth <= 0) {
            return true;
        }
    }
    return false;
}

// The literal text every match begins with: the plain characters before the
// first special one, less the last if a quantifier follows it. Empty when the
// expression could begin a match otherwise.
std::string literalPrefix(std::string_view expression) {
    if (hasTopLevelAlternation(expression)) return {};
    std::size_t n = 0;
    while (n < expression.size() && !isMeta(expression[n])) ++n;
    if (n < expression.size() && n > 0 &&
        std::string_view("?*+{").find(expression[n]) != std::string_view::npos)
        --n;
    return std::string(expression.substr(0, n));
}

}  // namespace

Pattern::Pattern(std::string_view expression)
    : m_re(std::make_unique<re2::RE2>(re2::StringPiece(expression.data(), expression.size()), byteOptions())),
      m_prefix(literalPrefix(expression)) {
    if (!m_re->ok()) throw std::invalid_argument("bad pattern: " + m_re->error());
}

Pattern::~Pattern() = default;

int Pattern::groupCount() const { return m_re->NumberOfCapturingGroups(); }

void Pattern::forEachMatch(std::string_view text, const std::function<bool(const Match&)>& onMatch) const {
    const int groups = groupCount() + 1;
    std::vector<re2::StringPiece> found(static_cast<std::size_t>(groups));
    const re2::StringPiece all(text.data(), text.size());
    std::size_t from = 0;
    Match match;
    match.groups.resize(found.size());
    while (from <= text.size()) {
        // No match begins before the next occurrence of the literal start, so
        // the engine starts there; the skip costs a fraction of its scan.
        if (!m_prefix.empty()) {
            from = findBytes(text, m_prefix, from);
            if (from == std::string_view::npos) return;
        }
        if (!m_re->Match(all, from, text.size(), re2::RE2::UNANCHORED, found.data(), groups)) return;
        for (std::size_t k = 0; k < found.size(); ++k) {
            match.groups[k] =
                found[k].data() ? std::string_view(found[k].data(), found[k].size()) : std::string_view();
        }
        if (!onMatch(match)) return;
        const std::size_t end = static_cast<std::size_t>(found[0].data() - text.data()) + found[0].size();
        // An empty match would be found again at the same place: step past it.
        from = found[0].empty() ? end + 1 : end;
    }
}

std::optional<Pattern::Match> Pattern::findFirst(std::string_view text) const {
    std::optional<Match> first;
    forEachMatch(text, [&](const Match& match) {
        first = match;
        return false;
    });
    return first;
}

std::vector<Pattern::Match> Pattern::findAll(std::string_view text) const {
    std::vector<Match> all;
    forEachMatch(text, [&](const Match& match) {
        all.push_back(match);
        return true;
    });
    return all;
}

}  // namespace shelfwatch::text
