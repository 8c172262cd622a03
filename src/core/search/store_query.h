// The store query: every item of one seller, asked of the marketplace's list
// service page by page (44 items a page, JSON answers), one row per item with
// title, address, seller and sales from the answer, then the remaining cells from
// the item pages. It runs in the caller's thread (the window's, or task mode's)
// and lets the window events run once per page and once per row; it has no stop.
// Also here: turning one list-service answer into rows, which the category query
// and task mode use as well, and the GBK-to-UTF-8 step of the address.
#pragma once

#include "search/walk_context.h"
#include "table/result_table.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shelfwatch::search {

inline constexpr int kStorePageSize = 44;

// The UTF-8 bytes of a GBK text, ending at its first zero byte.
std::string toUtf8Bytes(std::string_view gbk);

// The most entries one answer may add: the largest page a walk asks for. An
// answer holding more than its request's page size is cut at the page size.
inline constexpr int kMaxListServicePage = 44;

// Appends one row per entry of "data.itemList" of `answer` (a list-service
// answer, GBK): column 0 the row's position, 1 "tip", 2 "href", 3 "nick" and 7
// "tradeNum", as the answer gives them. Only entries that are objects count, and
// at most the first `pageSize` of them (the page size the request asked for,
// capped at kMaxListServicePage): a count the answer claims is never trusted.
// Rows land only while `generation` is current (the overload without it takes
// the table's current one). Returns the number of rows appended, or nothing
// when the answer is not a list (blank, not JSON, beyond the reader's bounds,
// or an item list that is not an array): such a page is lost. The service's
// JSON with no item list at all (what it sends past the last page) is an
// empty page: 0 rows.
std::optional<int> appendListServiceItems(table::ResultTable& table, std::string_view answer,
                                          int pageSize = kMaxListServicePage);
std::optional<int> appendListServiceItems(table::ResultTable& table, std::uint64_t generation,
                                          std::string_view answer, int pageSize = kMaxListServicePage);

// One list-service page of a walk, just fetched from `address` in this thread:
// its items appended (as above) and the page counted in the fetch state, lost
// when its fetch failed or when it is not a list, which also counts towards the
// breaker. The rows appended, or nothing when the page is lost. The walk ends
// when the breaker has tripped (fetchState.breakerTripped()), and after an
// answer without an item list (fetchState.listEnded): there is no further page.
std::optional<int> takeListServicePage(search::WalkContext& context, std::uint64_t generation,
                                       const std::string& address, std::string_view answer, int pageSize);

// How a walk over list-service pages ended.
enum class ListWalkEnd {
    Done,        // every page asked for, or ended by an interruption, the breaker or the last page
    Superseded,  // a query started from the window events took the table over
    Stopped,     // the walk's stop button was clicked
};

// The one walk over list-service pages that the store query, the category query
// and task mode share. For pages 1 to `pages`: let window events run, end when
// a newer query has taken the table over or the walk's stop was asked, or after
// an interruption; fetch `address(page)` (no referrer) and hand the address and
// the answer to `take`; note the table's rows after the page; end once the
// breaker has tripped or the service said there is no further page.
ListWalkEnd walkListServicePages(search::WalkContext& context, std::uint64_t generation, std::int64_t pages,
                                 const std::function<std::string(std::int64_t page)>& address,
                                 const std::function<void(const std::string& address, const std::string& answer)>& take);

// The list-service address of page `offset` / 44 of the seller `nick` (GBK,
// already trimmed), with the doubled "&&" the service is sent.
std::string storePageAddress(const std::string& listHost, const std::string& nick, const std::string& spm,
                             std::int64_t offset);

// The "查询店铺" click: asks for the nickname, then runs the query.
void onStoreButtonClicked(search::WalkContext& context);

// The query for `nick` (GBK; blanks around it are ignored, and a blank nickname
// does nothing). Reads the page count from the page-count box; a count below 1
// requests no page but still runs the detail fill over the emptied table.
void runStoreQuery(search::WalkContext& context, const std::string& nick);

// Texts (GBK): the input box prompt "请输入店主昵称" and the status while the
// pages are fetched, "正在获取列表。。".
const std::string& storePrompt();
const std::string& listingStatusText();

}  // namespace shelfwatch::search
