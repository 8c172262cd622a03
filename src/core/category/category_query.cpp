#include "category/category_query.h"

#include "category/category_tree.h"
#include "net/page_fetcher.h"
#include "search/detail_fetch.h"
#include "search/fetch_state.h"
#include "search/search_query.h"
#include "search/store_query.h"
#include "text/gbk_text.h"

namespace shelfwatch::category {

std::int32_t queryCategoryId(std::int32_t firstId, int secondIndex, std::int32_t secondId) {
    return secondIndex < 0 ? firstId : secondId;
}

std::string keywordPart(std::string_view keyword) {
    return "&q=" + search::percentEncode(search::toUtf8Bytes(keyword));
}

std::string categoryPageAddress(const std::string& listHost, std::int32_t id, const std::string& keywordPart,
                                const std::string& spm, int pageSize, std::int64_t offset) {
    std::string address = "http://" + listHost;
    address += "/itemlist/default.htm?_input_charset=utf-8&json=on&ratesumto=20&cat=" + std::to_string(id);
    address += "&fromPage=adSearch&ratesumfrom=0&viewIndex=1" + keywordPart;
    address += "&fromPage=adSearch&&viewIndex=1&spm=" + spm;
    address += "&pSize=" + std::to_string(pageSize);
    address += "&data-key=s&data-value=" + std::to_string(offset);
    address += "&module=page&style=list";
    return address;
}

const std::string& enterKeywordMessage() {
    static const std::string kText = text::gbk("请输入关键词");
    return kText;
}

std::optional<std::string> checkCategoryQuery(int firstIndex, bool keywordMode, std::string_view keyword) {
    if (firstIndex < 1) return chooseFirstLevelMessage();
    if (keywordMode && text::trim(keyword).empty()) return enterKeywordMessage();
    return std::nullopt;
}

std::optional<std::string> runCategoryListing(search::WalkContext& context, std::int32_t id,
                                              const std::string& keywordPart, int pageSize,
                                              const ListingHooks& hooks) {
    panel::MainPanel& panel = context.panel;
    table::ResultTable& table = context.table;

    table.clear();
    context.fetchState.clearLosses();
    const std::uint64_t generation = table.generation();
    search::lockControls(context, search::kDetailWalkControls);
    if (hooks.setWindowEnabled) hooks.setWindowEnabled(false);
    panel.setStatus(search::listingStatusText());
    const std::string spm = search::fetchSpm(context.fetcher, context.market);
    if (hooks.setCountText) hooks.setCountText(search::listingStatusText());
    panel.processEvents();

    const std::int64_t pages = text::toInt(panel.pageCountText());
    const search::ListWalkEnd end = search::walkListServicePages(
        context, generation, pages,
        [&](std::int64_t p) {
            return categoryPageAddress(context.market.listHost, id, keywordPart, spm, pageSize, (p - 1) * pageSize);
        },
        [&](const std::string& address, const std::string& answer) {
            search::takeListServicePage(context, generation, address, answer, pageSize);
        });
    const bool ownsTable = end != search::ListWalkEnd::Superseded;
    const bool stopped = end == search::ListWalkEnd::Stopped;

    if (!ownsTable || table.generation() != generation) {
        search::endWalk(context);
        return std::nullopt;
    }
    // Under a session the controls stay taken until the fill that follows has
    // ended; without one they come back now, as the fill runs unlocked.
    const bool listed = !stopped && !search::noListPageFetched(context.fetchState);
    if (context.session == 0 || !listed) search::releaseControls(context, search::kDetailWalkControls);
    if (stopped) {
        panel.setStatus(search::stoppedText());
        return std::nullopt;
    }
    if (search::reportNoListPage(context)) return std::nullopt;
    panel.setStatus({});
    panel.processEvents();
    if (table.generation() != generation) {
        search::endWalk(context);
        return std::nullopt;
    }
    return spm;
}

void startRemainingDetails(search::WalkContext& context) {
    // The thread copies the context: a bundle of references to objects that
    // outlive the walk threads, while the bundle itself may not.
    context.fetchState.threads.start([context]() mutable { search::fillRemainingDetails(context); }, true);
}

}  // namespace shelfwatch::category
