// What the user is told when a collection of one row has ended: where it was
// saved, or why nothing (or not everything) was. GBK; pure, any thread.
#pragma once

#include "collect/item_collector.h"
#include "net/page_fetcher.h"

#include <string>
#include <string_view>

namespace shelfwatch::collect {

// `mallCell` is the row's 商城 cell as the collection read it (neither 真 nor
// 假: the row's details were not read, so the collection looked for nothing); `lastFetch` is the failure of
// the collection's last fetch (net::lastFetchFailure() on its thread right after collectRow). "采集完成" with
// the folder (and the pictures that failed, if any), or "采集失败" / "采集未完成" with the cause.
std::string collectOutcomeText(const CollectResult& result, std::string_view mallCell,
                               const net::FetchFailure& lastFetch);

}  // namespace shelfwatch::collect
