#include "category/category_tree.h"

#include "net/failure_text.h"

#include "text/gbk_text.h"

namespace shelfwatch::category {

namespace {

// Appends the entries of the list at `listPath` that are objects, while the
// level holds fewer than kMaxLevelEntries: the loop is bounded by the entries
// the answer holds and by that limit, never by a length the answer claims.
void appendEntries(const json::ScriptJson& json, const std::string& listPath,
                   std::vector<CategoryEntry>& entries) {
    const int n = json.arraySize(listPath).value_or(0);
    for (int i = 0; i < n && entries.size() < kMaxLevelEntries; ++i) {
        const std::string entry = listPath + "[" + std::to_string(i) + "]";
        if (!json.isObject(entry)) continue;
        const std::string prefix = entry + ".";
        entries.push_back({json.getValue(prefix + "name"), categoryIdOf(json.getValue(prefix + "value"))});
    }
}

}  // namespace

std::string categoryLevelAddress(const std::string& listHost, std::int32_t id, const std::string& spm) {
    return "http://" + listHost +
           "/itemlist/default.htm?_input_charset=utf-8&json=on&ratesumto=20&cat=" + std::to_string(id) +
           "&fromPage=adSearch&ratesumfrom=0&viewIndex=1&spm=" + spm + "&pSize=1";
}

std::int32_t categoryIdOf(std::string_view value) {
    // Beyond the 32-bit range is no id of the tree (read as such it would clamp
    // to a wrong one): not a number.
    const std::int64_t id = text::toInt64(value);
    return id == static_cast<std::int32_t>(id) ? static_cast<std::int32_t>(id) : 0;
}

std::vector<CategoryEntry> readCategoryList(const json::ScriptJson& json) {
    std::vector<CategoryEntry> entries;
    appendEntries(json, "data.cat.catList", entries);
    return entries;
}

std::vector<CategoryEntry> readSubLevel(const json::ScriptJson& json) {
    if (json.getValue("data.cat.hasGroup") != "1") return readCategoryList(json);
    std::vector<CategoryEntry> entries;
    // Groups as the answer holds them; once the level is full, the rest add nothing.
    const int groups = json.arraySize("data.cat.catGroupList").value_or(0);
    for (int g = 0; g < groups && entries.size() < kMaxLevelEntries; ++g) {
        appendEntries(json, "data.cat.catGroupList[" + std::to_string(g) + "].catList", entries);
    }
    return entries;
}

std::string readTotal(const json::ScriptJson& json) {
    return json.getValue("data.selectedCondition.totalNumber");
}

json::ScriptJson requestCategory(net::Fetcher& fetcher, const config::MarketConfig& market,
                                 const std::string& spm, std::int32_t id) {
    json::ScriptJson json;
    json.load("data", fetcher.fetchPage(categoryLevelAddress(market.listHost, id, spm), ""));
    return json;
}

namespace {

bool isLevelAnswer(const json::ScriptJson& json) {
    return json.isObject("data.cat") || json.isObject("data.selectedCondition");
}

}  // namespace

CategoryLevel fetchFirstLevel(net::Fetcher& fetcher, const config::MarketConfig& market,
                              const std::string& spm) {
    const json::ScriptJson json = requestCategory(fetcher, market, spm, 0);
    return {readCategoryList(json), {}, isLevelAnswer(json), net::lastFetchFailure()};
}

std::string levelFailureText(const CategoryLevel& level, const config::MarketConfig& market) {
    if (level.answered) return {};
    static const std::string kHead = text::gbk("原因：");
    if (level.failure.failed()) return kHead + net::failureCauseText(level.failure);
    // An answer came, but not the service's: a login or verification page.
    net::FetchFailure notAList;
    notAList.kind = net::FetchFailureKind::Other;
    notAList.host = net::splitUrl("http://" + market.listHost).host;
    notAList.message = net::kNotAServiceAnswerMessage;
    return kHead + net::failureCauseText(notAList);
}

const std::string& levelNotLoadedText() {
    static const std::string kText = text::gbk("未能载入分类列表");
    return kText;
}

const std::string& reloadCaption() {
    static const std::string kText = text::gbk("重新载入");
    return kText;
}

CategoryLevel fetchSubLevel(net::Fetcher& fetcher, const config::MarketConfig& market, const std::string& spm,
                            std::int32_t id) {
    const json::ScriptJson json = requestCategory(fetcher, market, spm, id);
    return {readSubLevel(json), readTotal(json), isLevelAnswer(json), net::lastFetchFailure()};
}

std::optional<CategoryChoice> confirmPick(const std::vector<CategoryEntry>& first, int firstIndex,
                                          const std::vector<CategoryEntry>& second, int secondIndex) {
    if (firstIndex < 1 || firstIndex > static_cast<int>(first.size())) return std::nullopt;
    if (secondIndex >= 1 && secondIndex <= static_cast<int>(second.size())) {
        const CategoryEntry& entry = second[static_cast<std::size_t>(secondIndex - 1)];
        return CategoryChoice{entry.name, entry.id};
    }
    const CategoryEntry& entry = first[static_cast<std::size_t>(firstIndex - 1)];
    return CategoryChoice{entry.name, entry.id};
}

const std::string& firstLevelPlaceholder() {
    static const std::string kText = text::gbk("请选择一级分类");
    return kText;
}

const std::string& secondLevelBeforeChoice() {
    static const std::string kText = text::gbk("请先选择一级分类");
    return kText;
}

const std::string& secondLevelPlaceholder() {
    static const std::string kText = text::gbk("请选择二级分类");
    return kText;
}

const std::string& loadingFirstLevelText() {
    static const std::string kText = text::gbk("正在获取主类目请稍后。。");
    return kText;
}

const std::string& loadingSubLevelText() {
    static const std::string kText = text::gbk("正在获取子类目请稍后。。");
    return kText;
}

const std::string& loadingCategoryText() {
    static const std::string kText = text::gbk("正在获取类目信息。。");
    return kText;
}

std::string itemCountText(const std::string& total) {
    static const std::string kPrefix = text::gbk("该分类下有商品");
    return kPrefix + total;
}

const std::string& chooseFirstLevelMessage() {
    static const std::string kText = text::gbk("请选择一级分类。");
    return kText;
}

}  // namespace shelfwatch::category
