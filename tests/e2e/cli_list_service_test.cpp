// The store, category and categories commands as a user runs them: the real
// binary against the simulated list service.
#include "text/gbk_text.h"

#include "catalogue.h"
#include "list_service.h"
#include "market_sim.h"
#include "support/simulated_market.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace shelfwatch {
namespace {

using testing::CliRun;
using text::gbk;

class ListServiceCliE2e : public ::testing::Test, protected testing::SimulatedMarket {
  protected:
    void SetUp() override { ASSERT_TRUE(start()); }

    std::size_t listRequests() const {
        std::size_t n = 0;
        for (const sim::LoggedRequest& r : server.requests())
            n += r.target.rfind(sim::kListServicePath, 0) == 0;
        return n;
    }
    std::size_t matches(const std::string& cat, const std::string& nickGbk = {},
                        const std::string& keywordGbk = {}) const {
        sim::ListServiceRequest request;
        request.cat = cat;
        request.byNick = !nickGbk.empty();
        request.nick = nickGbk;
        request.keyword = keywordGbk;
        return sim::listServiceMatches(sim::catalogueFor(server.seed()), request).size();
    }
};

TEST_F(ListServiceCliE2e, StorePrintsTheSellersRows) {
    const CliRun run = cli({"--quiet", "store", " 小美的店 ", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json rows = nlohmann::json::parse(run.out);
    ASSERT_EQ(rows.size(), matches("0", gbk("小美的店")));
    std::size_t located = 0;
    for (const nlohmann::json& row : rows) {
        EXPECT_EQ(row["seller"], "小美的店");
        located += row["location"] == "浙江杭州";
    }
    EXPECT_GT(located, 0u) << "the item-page columns are filled";
}

TEST_F(ListServiceCliE2e, CategoryListsPagesOfForty) {
    const CliRun run = cli({"--quiet", "category", "16", "--pages", "2", "--json"});
    // Category 16 lists the bare fixture page, which names no seller: an item
    // that could not be read, so the walk is not clean.
    ASSERT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("id=" + std::to_string(sim::fixture::kMissingMarkers)), std::string::npos) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).size(), std::min<std::size_t>(80, matches("16")));
    EXPECT_EQ(listRequests(), 2u);
}

TEST_F(ListServiceCliE2e, CategoryKeywordIsCheckedBeforeAnyRequest) {
    const CliRun blank = cli({"category", "16", "--keyword", "  "});
    EXPECT_EQ(blank.exitCode, 2);
    EXPECT_NE(blank.err.find("请输入关键词"), std::string::npos) << blank.err;
    EXPECT_TRUE(server.requests().empty());

    const CliRun run = cli({"--quiet", "category", "16", "--keyword", "运动鞋", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).size(),
              std::min<std::size_t>(40, matches("16", {}, gbk("运动鞋"))));
}

// Ids beyond the 32-bit range are usage errors, never clamped to 2147483647.
TEST_F(ListServiceCliE2e, CategoryIdsBeyondTheirRangeAreUsageErrors) {
    for (const char* id : {"2147483648", "4294967296", "4294967297", "99999999999", "-1"}) {
        SCOPED_TRACE(id);
        for (const char* command : {"categories", "category"}) {
            const CliRun run = cli({command, id});
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ListServiceCliE2e, CategoriesListsTheLevelBelow) {
    const CliRun first = cli({"categories"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::string expected;
    for (const sim::SimCategory& c : sim::simFirstLevel()) {
        expected += std::to_string(text::toInt(c.value)) + "\t" + c.name + "\n";
    }
    expected += std::to_string(matches("0")) + "\n";
    EXPECT_EQ(first.out, expected) << "the category named by a word is listed with id 0";

    const CliRun grouped = cli({"categories", "16", "--json"});
    ASSERT_EQ(grouped.exitCode, 0) << grouped.err;
    const nlohmann::json out = nlohmann::json::parse(grouped.out);
    EXPECT_EQ(out["id"], 16);
    EXPECT_EQ(out["total"], std::to_string(matches("16")));
    ASSERT_EQ(out["categories"].size(), 5u) << "both groups, flattened in order";
    const std::vector<sim::SimCategory> level = sim::simSubLevel("16");
    for (std::size_t i = 0; i < level.size(); ++i) {
        EXPECT_EQ(out["categories"][i]["name"], level[i].name);
        EXPECT_EQ(out["categories"][i]["id"], text::toInt(level[i].value));
    }

    // An id is decimal whatever it starts with ("016" is not octal 14); anything
    // but a whole number is a usage error before any request.
    const CliRun zeroLed = cli({"categories", "016", "--json"});
    ASSERT_EQ(zeroLed.exitCode, 0) << zeroLed.err;
    EXPECT_EQ(nlohmann::json::parse(zeroLed.out)["id"], 16);
    for (const char* bad : {"0x10", "-1", "1e3", "16a"}) {
        EXPECT_EQ(cli({"categories", bad}).exitCode, 2) << bad;
        EXPECT_EQ(cli({"category", bad}).exitCode, 2) << bad;
    }
}

}  // namespace
}  // namespace shelfwatch
