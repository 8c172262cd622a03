// The user's words for why a fetch failed: a short Chinese cause naming the host
// ("127.0.0.1 返回 HTTP 403", "127.0.0.1 拒绝连接"), for the message boxes of the
// desktop program. The command line keeps its English lines. GBK; pure, any thread.
#pragma once

#include "net/page_fetcher.h"

#include <string>

namespace shelfwatch::net {

// The `message` of a failure that is a page which came but is not what was asked
// for: a login, verification or deny page in place of an item page.
inline constexpr const char* kNotAnItemPageMessage =
    "the page names no seller (a login, verification or deny page?)";

// The `message` of a service answer that came but is not the service's: a deny,
// login or verification page (or nothing) where the item's sales or price were due.
inline constexpr const char* kNotAServiceAnswerMessage =
    "the answer is not the service's (a login, verification or deny page?)";

// "" for a failure of kind None.
std::string failureCauseText(const FetchFailure& failure);

}  // namespace shelfwatch::net
