// The text report of one analysed item, as the single item query shows it: ten
// lines of label and value (GBK), each ending in CR LF, in a fixed order. Shared
// by the desktop text window and the command line so both read the same. Pure.
#pragma once

#include "item/item_analyzer.h"

#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::item {

inline constexpr int kItemReportLineCount = 10;

// `usedUrl` is the address as the analysis used it (cut at its first double quote).
std::vector<std::string> itemReportLines(const std::string& usedUrl, const ItemDetails& details);
// The ten lines joined.
std::string itemReportText(const std::string& usedUrl, const ItemDetails& details);

// Why the analysis of the item at `url` gave no details: the item page's fetch
// failure, or (kind Other, net::kNotAnItemPageMessage) a page that came but named
// no seller, such as a login, verification or deny page. Kind None when it
// worked, and for a removed item or a guide page, which are answers, not failures.
net::FetchFailure analysisFailure(const ItemDetails& details, std::string_view url);

// How much of an item the analysis read: the item page and its service answers
// all (Whole; a removed item or a guide page is an answer too), the page whole
// but without listing times on it (NoTimes: no failure, counted apart), the page
// but not every service answer (Partial: the values depending on a missing
// answer are empty), or not the page (Failed).
enum class ItemReading { Whole, NoTimes, Partial, Failed };
ItemReading itemReading(const ItemDetails& details, std::string_view url);

// What could not be read, for a row's tooltip and the command line's `message`
// (GBK, Chinese: the values left empty and the host and cause). "" unless the
// reading is Partial or Failed.
std::string readingProblemText(const ItemDetails& details, std::string_view url);

// What the single item query shows instead of a report when the analysis failed
// (GBK): the address and the Chinese cause. "" when it did not fail.
std::string analysisFailureText(const std::string& usedUrl, const ItemDetails& details);

}  // namespace shelfwatch::item
