#include "item/item_report.h"

#include "net/failure_text.h"
#include "text/gbk_text.h"

#include <array>

namespace shelfwatch::item {

std::vector<std::string> itemReportLines(const std::string& usedUrl, const ItemDetails& details) {
    static const std::array<std::string, kItemReportLineCount> labels = {
        text::gbk("被查看网址："), text::gbk("网页标题："), text::gbk("店主："),     text::gbk("上架时间："),
        text::gbk("下架时间："),   text::gbk("剩余分钟："), text::gbk("剩余库存："), text::gbk("当前销量："),
        text::gbk("商品售价："),   text::gbk("所在地："),
    };
    const std::array<std::string, kItemReportLineCount> values = {
        usedUrl,
        details.title,
        details.seller,
        dateTimeText(details.startTime),
        dateTimeText(details.endTime),
        text::fromInt(details.minutesLeft),
        details.stock,
        details.sales,
        details.price,
        details.location,
    };
    std::vector<std::string> lines;
    lines.reserve(kItemReportLineCount);
    for (int i = 0; i < kItemReportLineCount; ++i) lines.push_back(labels[i] + values[i] + "\r\n");
    return lines;
}

std::string itemReportText(const std::string& usedUrl, const ItemDetails& details) {
    std::string report;
    for (const std::string& line : itemReportLines(usedUrl, details)) report += line;
    return report;
}

net::FetchFailure analysisFailure(const ItemDetails& details, std::string_view url) {
    if (!details.message.empty()) return {};
    if (details.pageFailure.failed()) return details.pageFailure;
    if (!details.seller.empty()) return {};
    net::FetchFailure failure;
    failure.kind = net::FetchFailureKind::Other;
    failure.host = net::splitUrl(url).host;
    failure.httpStatus = details.pageFailure.httpStatus;
    failure.message = net::kNotAnItemPageMessage;
    return failure;
}

ItemReading itemReading(const ItemDetails& details, std::string_view url) {
    if (analysisFailure(details, url).failed()) return ItemReading::Failed;
    if (!details.message.empty()) return ItemReading::Whole;
    if (details.serviceFailure.failed()) return ItemReading::Partial;
    if (toCivil(details.startTime).year <= 2000 || toCivil(details.endTime).year <= 2000)
        return ItemReading::NoTimes;
    return ItemReading::Whole;
}

std::string readingProblemText(const ItemDetails& details, std::string_view url) {
    switch (itemReading(details, url)) {
        case ItemReading::Failed:
            return text::gbk("未能读取商品页：") + net::failureCauseText(analysisFailure(details, url));
        case ItemReading::Partial: {
            static const std::string kSeparator = text::gbk("、");
            std::string missing;
            const auto add = [&missing](const char* utf8) {
                if (!missing.empty()) missing += kSeparator;
                missing += text::gbk(utf8);
            };
            if (details.sales.empty()) add("当前销量");
            if (details.stock.empty()) add("剩余库存");
            if (details.price.empty()) add("商品售价");
            if (details.location.empty()) add("所在地");
            return text::gbk("未能读取") + missing + text::gbk("：") +
                   net::failureCauseText(details.serviceFailure);
        }
        default:
            return {};
    }
}

std::string analysisFailureText(const std::string& usedUrl, const ItemDetails& details) {
    const net::FetchFailure failure = analysisFailure(details, usedUrl);
    if (!failure.failed()) return {};
    static const std::string kHead = text::gbk("未能获取商品信息。\r\n网址：");
    static const std::string kCause = text::gbk("\r\n原因：");
    return kHead + usedUrl + kCause + net::failureCauseText(failure);
}

}  // namespace shelfwatch::item
