#include "json/script_json.h"

#include "text/gbk_text.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace shelfwatch::json {

namespace {

using Json = nlohmann::json;

// Depth and value count of a JSON text, from one pass over its structure; false
// as soon as a bound is passed. Strings are skipped whole, so brackets inside
// them do not count.
bool withinBounds(std::string_view utf8) {
    if (utf8.size() > kMaxAnswerBytes) return false;
    int depth = 0;
    std::size_t values = 0;
    bool inString = false;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '{':
            case '[':
                if (++depth > kMaxDepth) return false;
                if (++values > kMaxValues) return false;
                break;
            case '}':
            case ']':
                --depth;
                break;
            case ',':
                if (++values > kMaxValues) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// UTF-16 units of a UTF-8 text: one per character, two for those beyond the BMP.
int utf16Length(std::string_view utf8) {
    std::int64_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return static_cast<int>(std::min<std::int64_t>(units, std::numeric_limits<int>::max()));
}

// Script's number conversion of a text: blank gives 0, anything but one decimal
// number gives NaN.
double textToNumber(const std::string& utf8) {
    const std::size_t first = utf8.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return 0.0;
    const std::size_t last = utf8.find_last_not_of(" \t\r\n");
    const std::string trimmed = utf8.substr(first, last - first + 1);
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size()) return std::nan("");
    return value;
}

int truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// A loaded answer, flattened: every value is a node, and the members or
// elements of an object or array are `count` consecutive nodes from `first`.
// Texts (strings and member names) live in one pool. Duplicate member names
// are kept; a lookup takes the last, as script does.
struct Tree {
    enum class Kind : std::uint8_t { Null, False, True, Int, UInt, Double, String, Array, Object };

    struct Node {
        Kind kind = Kind::Null;
        std::uint32_t keyOffset = 0;  // the member name, for members of an object
        std::uint32_t keyLength = 0;
        std::uint32_t first = 0;  // String: its bytes in the pool; Array, Object: its children
        std::uint32_t count = 0;
        union {
            std::int64_t i;
            std::uint64_t u;
            double d;
        } number{};
    };

    std::vector<Node> nodes;  // nodes[0] is the root
    std::string pool;

    std::string_view text(std::uint32_t offset, std::uint32_t length) const {
        return std::string_view(pool).substr(offset, length);
    }
    std::string_view string(const Node& node) const { return text(node.first, node.count); }
    std::string_view key(const Node& node) const { return text(node.keyOffset, node.keyLength); }

    // Appends `bytes` to the pool and gives its place.
    std::pair<std::uint32_t, std::uint32_t> keep(std::string_view bytes) {
        const auto offset = static_cast<std::uint32_t>(pool.size());
        pool.append(bytes);
        return {offset, static_cast<std::uint32_t>(bytes.size())};
    }

    // Reserves `count` consecutive children for the container at `at`.
    std::uint32_t reserveChildren(std::size_t at, Kind kind, std::size_t count) {
        const auto first = static_cast<std::uint32_t>(nodes.size());
        nodes.resize(nodes.size() + count);
        nodes[at].kind = kind;
        nodes[at].first = first;
        nodes[at].count = static_cast<std::uint32_t>(count);
        return first;
    }

    void setString(std::size_t at, std::string_view bytes) {
        const auto [offset, length] = keep(bytes);
        nodes[at].kind = Kind::String;
        nodes[at].first = offset;
        nodes[at].count = length;
    }

    void setKey(std::size_t at, std::string_view bytes) {
        const auto [offset, length] = keep(bytes);
        nodes[at].keyOffset = offset;
        nodes[at].keyLength = length;
    }
};

// Builds the tree from simdjson's document. Depth is bounded by withinBounds,
// and so is the value count, far below the 0xFFFFFF at which simdjson's
// element counts stop being exact.
void fill(Tree& tree, std::size_t at, simdjson::dom::element value) {
    using Type = simdjson::dom::element_type;
    switch (value.type()) {
        case Type::ARRAY: {
            const simdjson::dom::array array = value.get_array().value_unsafe();
            std::size_t index = tree.reserveChildren(at, Tree::Kind::Array, array.size());
            for (simdjson::dom::element child : array) fill(tree, index++, child);
            break;
        }
        case Type::OBJECT: {
            const simdjson::dom::object object = value.get_object().value_unsafe();
            std::size_t index = tree.reserveChildren(at, Tree::Kind::Object, object.size());
            for (const simdjson::dom::key_value_pair& member : object) {
                tree.setKey(index, member.key);
                fill(tree, index++, member.value);
            }
            break;
        }
        case Type::STRING:
            tree.setString(at, value.get_string().value_unsafe());
            break;
        case Type::INT64:
            tree.nodes[at].kind = Tree::Kind::Int;
            tree.nodes[at].number.i = value.get_int64().value_unsafe();
            break;
        case Type::UINT64:
            tree.nodes[at].kind = Tree::Kind::UInt;
            tree.nodes[at].number.u = value.get_uint64().value_unsafe();
            break;
        case Type::DOUBLE:
            tree.nodes[at].kind = Tree::Kind::Double;
            tree.nodes[at].number.d = value.get_double().value_unsafe();
            break;
        case Type::BOOL:
            tree.nodes[at].kind = value.get_bool().value_unsafe() ? Tree::Kind::True : Tree::Kind::False;
            break;
        case Type::NULL_VALUE:
            tree.nodes[at].kind = Tree::Kind::Null;
            break;
    }
}

// The same from nlohmann-json's document (see load).
void fill(Tree& tree, std::size_t at, const Json& value) {
    switch (value.type()) {
        case Json::value_t::array: {
            std::size_t index = tree.reserveChildren(at, Tree::Kind::Array, value.size());
            for (const Json& child : value) fill(tree, index++, child);
            break;
        }
        case Json::value_t::object: {
            std::size_t index = tree.reserveChildren(at, Tree::Kind::Object, value.size());
            for (const auto& [key, child] : value.items()) {
                tree.setKey(index, key);
                fill(tree, index++, child);
            }
            break;
        }
        case Json::value_t::string:
            tree.setString(at, value.get_ref<const std::string&>());
            break;
        case Json::value_t::number_integer:
            tree.nodes[at].kind = Tree::Kind::Int;
            tree.nodes[at].number.i = value.get<std::int64_t>();
            break;
        case Json::value_t::number_unsigned:
            tree.nodes[at].kind = Tree::Kind::UInt;
            tree.nodes[at].number.u = value.get<std::uint64_t>();
            break;
        case Json::value_t::number_float:
            tree.nodes[at].kind = Tree::Kind::Double;
            tree.nodes[at].number.d = value.get<double>();
            break;
        case Json::value_t::boolean:
            tree.nodes[at].kind = value.get<bool>() ? Tree::Kind::True : Tree::Kind::False;
            break;
        default:
            tree.nodes[at].kind = Tree::Kind::Null;
            break;
    }
}

std::string numberText(const Tree::Node& node) {
    if (node.kind == Tree::Kind::Int) return std::to_string(node.number.i);
    if (node.kind == Tree::Kind::UInt) return std::to_string(node.number.u);
    const double number = node.number.d;
    if (number == 0.0) return "0";  // also -0, which script prints as "0"
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

double numberValue(const Tree::Node& node) {
    switch (node.kind) {
        case Tree::Kind::Int:
            return static_cast<double>(node.number.i);
        case Tree::Kind::UInt:
            return static_cast<double>(node.number.u);
        default:
            return node.number.d;
    }
}

bool isNumber(const Tree::Node& node) {
    return node.kind == Tree::Kind::Int || node.kind == Tree::Kind::UInt || node.kind == Tree::Kind::Double;
}

}  // namespace

// The first '.' or '[' at or after `from`, or npos: the end of one step of a path.
std::size_t stepEnd(std::string_view path, std::size_t from) {
    for (std::size_t i = from; i < path.size(); ++i) {
        if (path[i] == '.' || path[i] == '[') return i;
    }
    return std::string_view::npos;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct ScriptJson::State {
    std::map<std::string, Tree, std::less<>> names;
    std::unique_ptr<simdjson::dom::parser> parser;  // made on the first load, then reused

    // The tree and node `path` names, or null when the path fails anywhere: an
    // unknown name, a missing member, an index out of range, a step into a value
    // that has no members, or a path that is not names and decimal indexes.
    std::pair<const Tree*, const Tree::Node*> resolve(std::string_view gbkPath) const {
        const std::string path = text::gbkToUtf8(gbkPath);
        std::size_t pos = stepEnd(path, 0);
        const std::string_view head = std::string_view(path).substr(0, pos);
        const auto found = names.find(head);
        if (head.empty() || found == names.end()) return {};
        const Tree& tree = found->second;
        const Tree::Node* current = &tree.nodes.front();
        while (pos < path.size()) {
            if (path[pos] == '.') {
                const std::size_t next = stepEnd(path, pos + 1);
                const std::string_view member = std::string_view(path).substr(
                    pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
                if (member.empty()) return {};
                current = memberOf(tree, *current, member);
                pos = next == std::string::npos ? path.size() : next;
            } else {  // '['
                const std::size_t close = path.find(']', pos + 1);
                if (close == std::string::npos) return {};
                const std::string_view digits = std::string_view(path).substr(pos + 1, close - pos - 1);
                if (!allDigits(digits)) return {};
                current = elementOf(tree, *current, digits);
                pos = close + 1;
                if (pos < path.size() && path[pos] != '.' && path[pos] != '[') return {};
            }
            if (current == nullptr) return {};
        }
        return {&tree, current};
    }

    // The last member of that name: a later duplicate replaces an earlier one.
    static const Tree::Node* memberOf(const Tree& tree, const Tree::Node& value, std::string_view member) {
        if (value.kind != Tree::Kind::Object) return nullptr;
        for (std::uint32_t i = value.count; i > 0; --i) {
            const Tree::Node& candidate = tree.nodes[value.first + i - 1];
            if (tree.key(candidate) == member) return &candidate;
        }
        return nullptr;
    }

    // Script indexes an object by the index's text, an array by its number.
    static const Tree::Node* elementOf(const Tree& tree, const Tree::Node& value, std::string_view digits) {
        if (value.kind == Tree::Kind::Object) return memberOf(tree, value, digits);
        if (value.kind != Tree::Kind::Array) return nullptr;
        std::size_t index = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (result.ec != std::errc() || index >= value.count) return nullptr;
        return &tree.nodes[value.first + index];
    }

    // The answer as a tree, or nothing when it is not JSON. simdjson reads every
    // answer the list service writes; what it refuses (a number beyond 64 bits,
    // say) goes to nlohmann-json, which has the final word, so the accepted
    // answers and their values are the same as with nlohmann-json alone.
    std::optional<Tree> parse(const std::string& utf8) {
        if (!parser) parser = std::make_unique<simdjson::dom::parser>();
        Tree tree;
        tree.nodes.resize(1);
        tree.pool.reserve(utf8.size());
        simdjson::dom::element root;
        if (parser->parse(utf8).get(root) == simdjson::SUCCESS) {
            fill(tree, 0, root);
            return tree;
        }
        const Json value = Json::parse(utf8, nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) return std::nullopt;
        fill(tree, 0, value);
        return tree;
    }
};

ScriptJson::ScriptJson() : m_state(std::make_shared<State>()) {}

void ScriptJson::load(std::string_view name, std::string_view answer) {
    const std::string key = text::gbkToUtf8(name);
    m_state->names.erase(key);
    if (answer.size() > kMaxAnswerBytes) return;
    const std::string utf8 = text::gbkToUtf8(answer);
    if (!withinBounds(utf8)) return;
    std::optional<Tree> tree = m_state->parse(utf8);
    if (tree) m_state->names.emplace(key, std::move(*tree));
}

std::string ScriptJson::getValue(std::string_view path) const {
    const auto [tree, value] = m_state->resolve(path);
    if (value == nullptr) return {};
    switch (value->kind) {
        case Tree::Kind::String:
            return text::utf8ToGbkReplacing(tree->string(*value));
        case Tree::Kind::Int:
        case Tree::Kind::UInt:
        case Tree::Kind::Double:
            return numberText(*value);
        case Tree::Kind::True:
            return "true";
        case Tree::Kind::False:
            return "false";
        default:
            return {};
    }
}

int ScriptJson::getLen(std::string_view path) const {
    const auto [tree, value] = m_state->resolve(path);
    if (value == nullptr) return 0;
    if (value->kind == Tree::Kind::Array) {
        return static_cast<int>(std::min<std::uint32_t>(value->count, std::numeric_limits<int>::max()));
    }
    if (value->kind == Tree::Kind::String) return utf16Length(tree->string(*value));
    if (value->kind != Tree::Kind::Object) return 0;
    const Tree::Node* length = State::memberOf(*tree, *value, "length");
    if (length == nullptr) return 0;
    // A length is a count: one claimed below zero counts nothing.
    if (isNumber(*length)) return std::max(0, truncateToInt(numberValue(*length)));
    if (length->kind == Tree::Kind::String)
        return std::max(0, truncateToInt(textToNumber(std::string(tree->string(*length)))));
    if (length->kind == Tree::Kind::True) return 1;
    return 0;
}

std::optional<int> ScriptJson::arraySize(std::string_view path) const {
    const auto [tree, value] = m_state->resolve(path);
    if (value == nullptr || value->kind != Tree::Kind::Array) return std::nullopt;
    return static_cast<int>(std::min<std::uint32_t>(value->count, std::numeric_limits<int>::max()));
}

bool ScriptJson::isObject(std::string_view path) const {
    const auto [tree, value] = m_state->resolve(path);
    return value != nullptr && value->kind == Tree::Kind::Object;
}

}  // namespace shelfwatch::json
