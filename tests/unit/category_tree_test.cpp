// Reading one category level from a list-service answer: entries come from the
// entries the answer holds (objects only), never from a length it claims, and a
// level keeps at most kMaxLevelEntries.
#include "category/category_tree.h"

#include "json/script_json.h"
#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shelfwatch::category {
namespace {

using text::gbk;

std::string manyEntries(int n) {
    std::string list = "[";
    for (int i = 0; i < n; ++i) {
        list += (i > 0 ? "," : "") + std::string(R"({"name":"c","value":")") + std::to_string(i) + "\"}";
    }
    return list + "]";
}

std::vector<CategoryEntry> subLevelOf(const std::string& answer) {
    json::ScriptJson json;
    json.load("data", answer);
    return readSubLevel(json);
}

TEST(CategoryTreeTest, LevelsCountOnlyTheEntriesTheAnswerHolds) {
    const int over = static_cast<int>(kMaxLevelEntries) + 500;
    const struct {
        std::string answer;
        std::size_t entries;
        const char* reason;
    } cases[] = {
        {R"({"cat":{"catList":{"length":2147483647}}})", 0, "a claimed length is no list"},
        {R"({"cat":{"catList":")" + std::string(100000, 'x') + R"("}})", 0, "a string is no list"},
        {R"({"cat":{"hasGroup":"1","catGroupList":{"length":2147483647}}})", 0, "claimed groups"},
        {R"({"cat":{"hasGroup":"1","catGroupList":[{"catList":{"length":1e9}},{"catList":[{"name":"a","value":"7"}]}]}})",
         1, "a claimed list inside a real group list"},
        {R"({"cat":{"catList":[1,null,"x",{"name":"a","value":"5"},[],{"name":"b","value":"6"}]}})", 2,
         "entries that are not objects are passed over"},
        {R"({"cat":{"catList":)" + manyEntries(over) + "}}", kMaxLevelEntries, "a flat level is capped"},
        {R"({"cat":{"hasGroup":"1","catGroupList":[{"catList":)" + manyEntries(over) + R"(},{"catList":)" +
             manyEntries(3) + "}]}}",
         kMaxLevelEntries, "groups together are capped"},
    };
    for (const auto& c : cases) {
        const std::vector<CategoryEntry> entries = subLevelOf(c.answer);
        EXPECT_EQ(entries.size(), c.entries) << c.reason;
    }
    const std::vector<CategoryEntry> mixed =
        subLevelOf(gbk(R"({"cat":{"catList":[7,{"name":"女装","value":"16"},{"name":"x","value":"y"}]}})"));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0], (CategoryEntry{gbk("女装"), 16}));
    EXPECT_EQ(mixed[1], (CategoryEntry{"x", 0}));
}

// An entry's "value" is its id; a value beyond the 32-bit range is no id of the
// tree and reads as "not a number" instead of clamping to a wrong one.
TEST(CategoryTreeTest, EntryIdsOutsideTheRangeAreNotNumbers) {
    const struct {
        const char* value;
        std::int32_t id;
    } cases[] = {
        {"16", 16},        {" 50008090", 50008090}, {"2147483647", 2147483647}, {"-5", -5},
        {"2147483648", 0}, {"99999999999", 0},      {"-2147483649", 0},         {"abc", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(categoryIdOf(c.value), c.id) << c.value;
    const std::vector<CategoryEntry> level =
        subLevelOf(R"({"cat":{"catList":[{"name":"a","value":"99999999999"},{"name":"b","value":"7"}]}})");
    ASSERT_EQ(level.size(), 2u);
    EXPECT_EQ(level[0].id, 0);
    EXPECT_EQ(level[1].id, 7);
}

}  // namespace
}  // namespace shelfwatch::category
