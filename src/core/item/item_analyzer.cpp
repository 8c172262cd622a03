#include "item/item_analyzer.h"

#include "net/failure_text.h"

#include "text/gbk_text.h"
#include "text/pattern.h"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace shelfwatch::item {

namespace {

// The program keeps the mall seller pattern with single quotes (it is easier to
// carry around that way) and turns them into double quotes before compiling.
constexpr std::string_view kMallSellerPatternText =
    "<span class='(.+?)J_WangWang' data-nick='(.+?)' data-tnick='(.+?)' data-encode='(.+?)' "
    "data-display='(.+?)'></span>";

const text::Pattern& mallSellerPattern() {
    static const text::Pattern pattern(text::replaceAll(kMallSellerPatternText, "'", "\""));
    return pattern;
}

const std::string& marketplaceTitleSuffix() {
    static const std::string suffix = text::gbk("-淘宝网");
    return suffix;
}

const std::string& removedItemText() {
    static const std::string value = text::gbk("很抱歉，您查看的宝贝不存在，可能已下架或者被转移");
    return value;
}

const std::string& removedItemTitle() {
    static const std::string value = text::gbk("该商品已下架。");
    return value;
}

const std::string& guidePageMessage() {
    static const std::string value = text::gbk("暂时无法获取‘我帮你’页面的数据");
    return value;
}

// Group 3 (data-tnick) of the first match, or "" when the page has none.
std::string mallSellerGroup(const std::string& page) {
    const std::optional<text::Pattern::Match> match = mallSellerPattern().findFirst(page);
    return match ? std::string(match->groups[3]) : std::string();
}

// The answer without CR LF pairs, quotes and spaces, so the markers need not care
// how the service formats its JSON. The sales value is read with single quotes kept.
std::string cleanedAnswer(std::string_view answer, bool keepSingleQuotes = false) {
    std::string cleaned = text::removeAll(answer, "\r\n");
    if (!keepSingleQuotes) cleaned = text::removeAll(cleaned, "'");
    cleaned = text::removeAll(cleaned, "\"");
    return text::removeAll(cleaned, " ");
}

std::string integerText(std::string_view value) { return text::fromInt(text::toInt(value)); }

// Why the service answer just fetched from `address` in this thread is of no use:
// its fetch failed, or it came without `marker` (a deny, login or verification
// page in its place, or nothing). Kind None when it is the service's answer.
net::FetchFailure serviceAnswerFailure(const std::string& address, const std::string& cleaned,
                                       std::initializer_list<std::string_view> markers) {
    net::FetchFailure failure = net::lastFetchFailure();
    if (failure.failed()) return failure;
    for (const std::string_view marker : markers) {
        if (text::find(cleaned, marker) != -1) return {};
    }
    failure.kind = net::FetchFailureKind::Other;
    failure.host = net::splitUrl(address).host;
    failure.message = net::kNotAServiceAnswerMessage;
    return failure;
}

void noteServiceFailure(ItemDetails& details, const net::FetchFailure& failure) {
    if (failure.failed() && !details.serviceFailure.failed()) details.serviceFailure = failure;
}

std::string mallPrice(const std::string& cleaned) {
    const int priceInfo = text::find(cleaned, "priceInfo");
    std::string price = text::textBetween(cleaned, "price:", ",", priceInfo);
    const int promotion = text::find(cleaned, "promotionList", priceInfo);
    if (promotion == -1) return price;
    return price + " -> " + text::textBetween(cleaned, "price:", ",", promotion);
}

std::string marketplacePrice(const std::string& cleaned, const std::string& page) {
    constexpr std::size_t kLongestPlainPrice = 20;
    std::string price = text::textBetween(cleaned, "price:", ",");
    if (price.size() <= kLongestPlainPrice) return price;
    // A long text is a price range or a note; the page's own current price is the better answer.
    const int current = text::find(page, "current_price");
    if (current == -1) return {};
    return text::textBetween(page, "value=", "/", current);
}

void readListingTimes(const std::string& page, const Clock& clock, ItemDetails& details) {
    const int blockStart = text::find(page, "J_showListIndicator");
    const int blockEnd = blockStart == -1 ? -1 : text::find(page, "</button>", blockStart);
    const std::string block =
        blockEnd == -1 ? std::string() : text::mid(page, blockStart, blockEnd - blockStart);
    details.startTime = msToDateTime(text::toInt64(text::textBetween(block, "&starts=", "&")));
    details.endTime = msToDateTime(text::toInt64(text::textBetween(block, "&ends=", "&")));
    const std::int32_t minutes = wholeMinutesBetween(details.endTime, clock.now());
    details.minutesLeft = minutes < 0 ? 0 : minutes;
}

void readMallItem(const std::string& url, const std::string& page, const AnalyzerDeps& deps,
                  ItemDetails& details) {
    details.seller = text::toSimplified(text::utf8ToGbk(text::percentDecode(mallSellerGroup(page))));
    details.isMall = 1;

    const std::string address = text::textBetween(page, "\"initApi\":\"", "\"") + "&callback=setMdskip";
    const std::string answer = deps.fetcher.fetchPage(address, url);
    const std::string cleaned = cleanedAnswer(answer);
    const net::FetchFailure failure = serviceAnswerFailure(address, cleaned, {"sellCount:", "priceInfo"});
    details.stock = integerText(text::textBetween(page, "\"quantity\":", ","));
    if (failure.failed()) {
        noteServiceFailure(details, failure);
        return;
    }
    details.sales = integerText(text::textBetween(cleanedAnswer(answer, true), "sellCount:", "},"));
    details.price = mallPrice(cleaned);
    details.location = text::textBetween(cleaned, "deliveryAddress:", ",");
}

void readMarketplaceItem(const std::string& url, const std::string& page, const AnalyzerDeps& deps,
                         ItemDetails& details) {
    details.seller = text::textBetween(page, "sellerNick:\"", "\",");
    details.isMall = 0;

    const std::string countAddress = text::textBetween(page, "\"apiItemInfo\":\"", "\"");
    const std::string countAnswer = deps.fetcher.fetchPage(countAddress, url);
    const std::string countCleaned = cleanedAnswer(countAnswer, true);
    const net::FetchFailure countFailure = serviceAnswerFailure(countAddress, countCleaned, {"quanity:"});
    noteServiceFailure(details, countFailure);
    if (!countFailure.failed()) details.sales = integerText(text::textBetween(countCleaned, "quanity:", ","));

    const std::string detailAddress = text::textBetween(page, "(function(){var b=\"", "\"");
    const std::string detailAnswer = deps.fetcher.fetchPage(detailAddress, url);
    const std::string cleaned = cleanedAnswer(detailAnswer);
    const net::FetchFailure detailFailure =
        serviceAnswerFailure(detailAddress, cleaned, {"price:", "location:"});
    noteServiceFailure(details, detailFailure);
    if (!detailFailure.failed()) {
        details.price = marketplacePrice(cleaned, page);
        details.location = text::textBetween(cleaned, "location:", ",");
    }

    // Stock is the old quantity less the sales: unknown while the sales are.
    if (countFailure.failed()) return;
    // Worked in floating point so that huge counts cannot overflow; an oversold
    // listing has nothing left rather than a negative stock.
    const double left = static_cast<double>(text::toInt(text::textBetween(page, "&old_quantity=", "&"))) -
                        static_cast<double>(text::toInt(details.sales));
    details.stock = text::fromDouble(left);
    if (text::toInt(details.stock) < 0) details.stock = "0";
}

}  // namespace

ItemDetails analyzeItem(std::string& url, const AnalyzerDeps& deps) {
    ItemDetails details;
    const int quote = text::find(url, "\"");
    if (quote != -1) url = text::left(url, quote - 1);

    const std::string page = deps.fetcher.fetchPage(url, {});
    details.pageFailure = net::lastFetchFailure();

    details.title = text::textBetween(page, "<title>", "</title>");
    details.title = text::removeAll(details.title, marketplaceTitleSuffix());
    details.title = text::removeAll(details.title, deps.market.mallTitleSuffix());

    // The three kinds of page are told apart in one pass over it.
    const std::string guideMarker = deps.market.guidePageMarker();
    const std::string mallMarker = deps.market.mallPageMarker();
    const std::string_view kindMarkers[] = {removedItemText(), guideMarker, mallMarker};
    const std::vector<int> kind = text::findEach(page, kindMarkers);
    if (kind[0] != -1) {
        details.title = removedItemTitle();
        details.message = removedItemText();
        return details;
    }
    if (kind[1] != -1) {
        details.message = guidePageMessage();
        return details;
    }

    if (kind[2] != -1) {
        readMallItem(url, page, deps, details);
    } else {
        readMarketplaceItem(url, page, deps, details);
    }
    details.price = text::trim(text::removeAll(details.price, "\""));

    readListingTimes(page, deps.clock, details);
    if (details.pageFailure.failed()) {
        // Nothing was read: no value stands for one an answer gave.
        details.sales.clear();
        details.stock.clear();
        details.price.clear();
        details.location.clear();
    }
    return details;
}

}  // namespace shelfwatch::item
