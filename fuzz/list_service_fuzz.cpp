// Any bytes as a list-service answer, read as the walks read it: the rows of a
// store or category page (page sizes 44 and 40) and a category level with its
// total. What must hold for every input: nothing throws or runs away, a page adds
// at most its page size of rows, each row is numbered by its position, and a
// level keeps at most kMaxLevelEntries entries, whatever count the answer claims.
#include "category/category_tree.h"
#include "json/script_json.h"
#include "search/store_query.h"
#include "table/result_table.h"

#include "fuzz_support.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace category = shelfwatch::category;
namespace fuzz = shelfwatch::fuzz;
namespace json = shelfwatch::json;
namespace search = shelfwatch::search;
namespace table = shelfwatch::table;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer = fuzz::bytes(data, size);

    table::ResultTable rows;
    int expected = 0;
    for (const int pageSize : {search::kStorePageSize, 40}) {
        const std::optional<int> appended = search::appendListServiceItems(rows, answer, pageSize);
        if (!appended) continue;
        fuzz::check(*appended >= 0 && *appended <= pageSize);
        expected += *appended;
    }
    fuzz::check(rows.rowCount() == expected);
    for (int r = 0; r < rows.rowCount(); ++r) fuzz::check(rows.cell(r, table::kSeq) == std::to_string(r));

    json::ScriptJson level;
    level.load("data", answer);
    const std::vector<category::CategoryEntry> first = category::readCategoryList(level);
    const std::vector<category::CategoryEntry> below = category::readSubLevel(level);
    fuzz::check(first.size() <= category::kMaxLevelEntries);
    fuzz::check(below.size() <= category::kMaxLevelEntries);
    (void)category::readTotal(level);
    // A list that is no array is no list, whatever its claimed length: lost,
    // or (the service's JSON without an item list) an empty page.
    if (!level.arraySize("data.itemList")) {
        table::ResultTable none;
        const std::optional<int> appended = search::appendListServiceItems(none, answer);
        fuzz::check(!appended || *appended == 0);
        fuzz::check(none.rowCount() == 0);
    }
    return 0;
}
