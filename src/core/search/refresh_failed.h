// Refreshing the rows whose analysis failed: three passes over the result table
// (empty address, empty seller, empty start date) and a fourth over the rows
// still marked failed or partial, each row found analysed again: its item-page
// cells rewritten, and every other cell filled where it is empty (the list
// service's title and sales stay). In the window's thread without a stop. A
// row whose searched cell stays empty (or mark stays) is analysed at most
// kRefreshAttempts times in a pass, so an item that no longer exists cannot
// hold the refresh forever.
#pragma once

#include "search/walk_context.h"

namespace shelfwatch::search {

inline constexpr int kRefreshAttempts = 3;

// The "刷新失败项目" click. Returns the number of analyses made.
int refreshFailedItems(search::WalkContext& context);

}  // namespace shelfwatch::search
