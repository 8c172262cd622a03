// What a plan says about itself: its changes and its crowding before and after
// over the same items (those in a prime slot now), the items now outside the
// prime hours or without an end time apart, the change worded by its direction,
// and with a change budget what the budget buys against the full plan. Pure
// functions; thread-safe.
#pragma once

#include "plan/listing_plan.h"

#include <string>

namespace shelfwatch::plan {

// For the command line, UTF-8, one fact a line: "items kept: 3",
// "items to move: 5", "crowding before: …", "crowding after: …", then the items
// apart and the budget's line "moving K items: crowding X → Y; the full plan
// moves M items and reaches Z".
std::string planSummary(const ListingPlan& plan);

// For the window (GBK): the same in Chinese, "拥挤度…由 X 降为 Y" only for a
// fall, "升为" for a rise, "不变" for none.
std::string planSummaryText(const ListingPlan& plan);

}  // namespace shelfwatch::plan
