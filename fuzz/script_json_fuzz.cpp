// Any bytes as a list-service answer read by path. An input with a line break
// is a path (its first line) and the answer (the rest); without one it is the
// answer alone. The answer is loaded and read by the paths the program's callers
// use, by the input's own path and by paths built from the answer's first bytes.
// What must hold for every input: nothing throws or runs away, a length is never
// negative, and a name loaded anew with "{}" forgets the earlier answer.
#include "json/script_json.h"

#include "fuzz_support.h"

#include <string>
#include <string_view>

namespace json = shelfwatch::json;
namespace fuzz = shelfwatch::fuzz;

namespace {

const char* const kPaths[] = {
    "data",
    "data.length",
    "data[0]",
    "data.cat.hasGroup",
    "data.cat.catList",
    "data.cat.catList[0].name",
    "data.cat.catGroupList[1].catList[2].value",
    "data.itemList",
    "data.itemList[0].tip",
    "data.itemList[0].href",
    "data.itemList[1].nick",
    "data.selectedCondition.totalNumber",
    "data.page.pageSize",
    "data..x",
    "data[",
    "data[-1]",
    "data[99999999999999999999]",
    "data.itemList[0",
    "other",
    "",
};

void readAll(const json::ScriptJson& reader, std::string_view path) {
    (void)reader.getValue(path);
    fuzz::check(reader.getLen(path) >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::bytes(data, size);
    std::string_view path;
    std::string_view answer = input;
    if (const std::size_t eol = input.find('\n'); eol != std::string_view::npos && eol <= 256) {
        path = input.substr(0, eol);
        answer = input.substr(eol + 1);
    }

    json::ScriptJson reader;
    reader.load("data", answer);
    for (const char* p : kPaths) readAll(reader, p);
    readAll(reader, path);
    readAll(reader, "data." + std::string(path));
    // The answer's first bytes as the member names of a path.
    readAll(reader, "data." + std::string(answer.substr(0, 32)));

    // A copy reads the same loaded names.
    const json::ScriptJson copy = reader;
    fuzz::check(copy.getValue("data.itemList[0].tip") == reader.getValue("data.itemList[0].tip"));
    fuzz::check(copy.getLen("data") == reader.getLen("data"));

    // The answer under a name the input chose, then the first name replaced.
    reader.load(path, answer);
    readAll(reader, path);
    reader.load("data", "{}");
    fuzz::check(reader.getValue("data.cat.hasGroup").empty());
    fuzz::check(reader.getLen("data") == 0);
    return 0;
}
