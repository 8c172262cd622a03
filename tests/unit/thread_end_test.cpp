// Worker threads that fetch and convert text and then end, round after round,
// as a search's detail workers do: what each thread kept for itself must go
// with it without touching freed memory. (MinGW's runtime can free a thread's
// storage before the destructors of its thread_local objects run; the Windows
// CLI crashed this way with two detail workers.)
#include "net/cookie_jar.h"
#include "net/page_fetcher.h"
#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace shelfwatch {
namespace {

TEST(ThreadEnd, WorkersThatFetchAndConvertEndCleanly) {
    net::CookieJar cookies;
    net::FetchOptions options;
    options.timeoutMs = 5000;
    net::CurlFetcher fetcher(cookies, options);
    std::atomic<int> refused{0};
    std::atomic<int> converted{0};
    for (int round = 0; round < 8; ++round) {
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) {
            workers.emplace_back([&] {
                // Nothing listens on port 1: the fetch fails at once, after the
                // handle, the cookie share and the failure record were used.
                const net::FetchResult result = fetcher.fetch("http://127.0.0.1:1/item.htm?id=1", "");
                const net::FetchFailure last = net::lastFetchFailure();
                if (result.failure.failed() && last.kind == result.failure.kind &&
                    last.message == result.failure.message && last.host == "127.0.0.1")
                    ++refused;
                if (text::gbkToUtf8(text::utf8ToGbk("宝贝 连衣裙")) == "宝贝 连衣裙") ++converted;
            });
        }
        for (std::thread& worker : workers) worker.join();
    }
    EXPECT_EQ(refused.load(), 32);
    EXPECT_EQ(converted.load(), 32);
    EXPECT_FALSE(net::lastFetchFailure().failed()) << "each thread keeps its own record";
}

TEST(ThreadEnd, TheFailureRecordKeepsLongTextsCut) {
    net::CookieJar cookies;
    net::CurlFetcher fetcher(cookies);
    // Not a usable host name: refused before any connection, the name kept.
    const std::string host = std::string(300, 'a') + "!";
    const net::FetchResult result = fetcher.fetch("http://" + host + "/x", "");
    ASSERT_EQ(result.failure.kind, net::FetchFailureKind::BadAddress);
    EXPECT_EQ(result.failure.host, host);
    const net::FetchFailure last = net::lastFetchFailure();
    EXPECT_EQ(last.kind, result.failure.kind);
    EXPECT_EQ(last.host, host.substr(0, 255));
}

}  // namespace
}  // namespace shelfwatch
