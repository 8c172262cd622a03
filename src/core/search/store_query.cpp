#include "search/store_query.h"

#include "json/script_json.h"
#include "net/page_fetcher.h"
#include "search/detail_fetch.h"
#include "search/fetch_state.h"
#include "search/search_query.h"
#include "text/gbk_text.h"

#include <algorithm>

namespace shelfwatch::search {

namespace {

// Steps 3 and 4 of appending an answer, on a given object: the store query keeps
// one object for all of its pages and loads each answer under the same name.
// The service's JSON without an item list: what it sends past the last page.
bool pastTheLastPage(const json::ScriptJson& json) {
    return json.isObject("data") && !json.isObject("data.itemList") && json.getValue("data.itemList").empty();
}

std::optional<int> appendItems(table::ResultTable& table, std::uint64_t generation, json::ScriptJson& json,
                               std::string_view answer, int pageSize, bool* lastPage = nullptr) {
    json.load("data", answer);
    // The entries the answer holds, never a length it claims, and at most the
    // page size the request asked for: this is the bound of the loop below.
    const std::optional<int> listed = json.arraySize("data.itemList");
    if (!listed) {
        // Well-formed but listing nothing: an empty page, not a lost one.
        if (!pastTheLastPage(json)) return std::nullopt;
        if (lastPage != nullptr) *lastPage = true;
        return 0;
    }
    const int n = std::min({*listed, pageSize, kMaxListServicePage});
    int appended = 0;
    for (int i = 0; i < n; ++i) {
        if (table.generation() != generation) break;
        const std::string entry = "data.itemList[" + std::to_string(i) + "]";
        if (!json.isObject(entry)) continue;
        const std::string prefix = entry + ".";
        table::ItemRecord record;
        record.title = json.getValue(prefix + "tip");
        record.url = json.getValue(prefix + "href");
        record.seller = json.getValue(prefix + "nick");
        record.sales = json.getValue(prefix + "tradeNum");
        const int row = table.appendRecord(record);
        table.setCellIf(generation, row, table::kSeq, std::to_string(row));
        ++appended;
    }
    return appended;
}

std::optional<int> takePage(search::WalkContext& context, std::uint64_t generation, json::ScriptJson& json,
                            const std::string& address, std::string_view answer, int pageSize) {
    bool lastPage = false;
    const std::optional<int> appended = appendItems(context.table, generation, json, answer, pageSize, &lastPage);
    const net::FetchFailure failure = listPageFailure(address, appended.has_value());
    context.fetchState.noteListPage(failure, address, context.breakerFailures);
    if (failure.failed()) return std::nullopt;
    // The service has no more pages: the walk ends here.
    if (lastPage) context.fetchState.listEnded = 1;
    return appended;
}

}  // namespace

const std::string& storePrompt() {
    static const std::string kText = text::gbk("请输入店主昵称");
    return kText;
}

const std::string& listingStatusText() {
    static const std::string kText = text::gbk("正在获取列表。。");
    return kText;
}

std::string toUtf8Bytes(std::string_view gbk) { return std::string(text::cutAtNul(text::gbkToUtf8(gbk))); }

std::optional<int> appendListServiceItems(table::ResultTable& table, std::string_view answer, int pageSize) {
    return appendListServiceItems(table, table.generation(), answer, pageSize);
}

std::optional<int> appendListServiceItems(table::ResultTable& table, std::uint64_t generation,
                                          std::string_view answer, int pageSize) {
    json::ScriptJson json;
    return appendItems(table, generation, json, answer, pageSize);
}

std::optional<int> takeListServicePage(search::WalkContext& context, std::uint64_t generation,
                                       const std::string& address, std::string_view answer, int pageSize) {
    json::ScriptJson json;
    return takePage(context, generation, json, address, answer, pageSize);
}

ListWalkEnd walkListServicePages(search::WalkContext& context, std::uint64_t generation, std::int64_t pages,
                                 const std::function<std::string(std::int64_t page)>& address,
                                 const std::function<void(const std::string& address, const std::string& answer)>& take) {
    for (std::int64_t p = 1; p <= pages; ++p) {
        context.panel.processEvents();
        // A query started from the events just run has taken the table over,
        // and with it the controls.
        if (context.table.generation() != generation) return ListWalkEnd::Superseded;
        if (stopAsked(context)) return ListWalkEnd::Stopped;
        if (context.fetchState.interrupted == 1) break;
        const std::string pageAddress = address(p);
        const std::string answer = context.fetcher.fetchPage(pageAddress, "");
        take(pageAddress, answer);
        context.fetchState.notePageRows(context.table.rowCount());
        // The breaker ends the walk (the detail fill that follows then stops at
        // once and says why), and so does the service's word that there is no
        // further page.
        if (context.fetchState.breakerTripped() || context.fetchState.listEnded == 1) break;
    }
    return ListWalkEnd::Done;
}

std::string storePageAddress(const std::string& listHost, const std::string& nick, const std::string& spm,
                             std::int64_t offset) {
    std::string address = "http://" + listHost;
    address += "/itemlist/default.htm?_input_charset=utf-8&json=on&ratesumto=20&cat=0&nick=";
    address += percentEncode(toUtf8Bytes(nick));
    address += "&fromPage=adSearch&&viewIndex=1&spm=" + spm;
    address += "&pSize=" + std::to_string(kStorePageSize);
    address += "&data-key=s&data-value=" + std::to_string(offset);
    address += "&module=page";
    return address;
}

void onStoreButtonClicked(search::WalkContext& context) {
    const std::optional<std::string> nick = context.panel.askText(storePrompt(), "");
    if (!nick) return;
    runStoreQuery(context, text::trim(*nick));
}

void runStoreQuery(search::WalkContext& context, const std::string& nickText) {
    panel::MainPanel& panel = context.panel;
    table::ResultTable& table = context.table;
    json::ScriptJson json;

    const std::string nick = text::trim(nickText);
    if (nick.empty()) return;

    table.clear();
    context.fetchState.clearLosses();
    const std::uint64_t generation = table.generation();
    lockControls(context, kDetailWalkControls);

    const std::string spm = fetchSpm(context.fetcher, context.market);
    panel.setStatus(listingStatusText());

    const std::int64_t pages = text::toInt(panel.pageCountText());
    const ListWalkEnd end = walkListServicePages(
        context, generation, pages,
        [&](std::int64_t p) { return storePageAddress(context.market.listHost, nick, spm, (p - 1) * kStorePageSize); },
        [&](const std::string& address, const std::string& answer) {
            takePage(context, generation, json, address, answer, kStorePageSize);
        });
    if (end == ListWalkEnd::Superseded) {
        endWalk(context);
        return;
    }
    if (end == ListWalkEnd::Stopped) {
        panel.setStatus(stoppedText());
        releaseControls(context, kDetailWalkControls);
        return;
    }
    if (reportNoListPage(context)) {
        releaseControls(context, kDetailWalkControls);
        return;
    }

    panel.processEvents();
    if (table.generation() != generation) {
        endWalk(context);
        return;
    }
    fillRemainingDetails(context);
}

}  // namespace shelfwatch::search
