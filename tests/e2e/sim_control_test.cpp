// A simulator in another process, driven through its control requests
// (market-sim --control): what a test sets there through SimServer must act as
// it does on a server in process, the request log must come back byte for byte,
// and the control requests themselves stay out of the log, the faults and the
// refusals. Here the "other process" is a server in this one with control on,
// reached only over HTTP.
#include "market_sim.h"
#include "sim_http.h"
#include "sim_routes.h"
#include "support/sim_server.h"
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace shelfwatch;

struct Answer {
    long status = 0;
    std::string contentType;
    std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One request with libcurl; `form` non-empty makes it a POST.
Answer fetch(const std::string& url, const std::vector<std::string>& headers = {},
             const std::string& form = {}) {
    Answer answer;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (!form.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        const char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        if (type) answer.contentType = type;
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return answer;
}

sim::SimOptions controlled() {
    sim::SimOptions options;
    options.control = true;
    return options;
}

class SimControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::installMarketRoutes(m_process);
        ASSERT_TRUE(m_process.start());
        m_client = std::make_unique<shelfwatch::testing::SimServer>(m_process.host(), sim::SimOptions{});
        ASSERT_TRUE(m_client->start()) << m_client->lastError();
    }
    std::string url(const std::string& target) const { return "http://" + m_process.host() + target; }

    sim::MarketSim m_process{controlled()};
    std::unique_ptr<shelfwatch::testing::SimServer> m_client;
    shelfwatch::testing::SimServer& remote() { return *m_client; }
};

TEST_F(SimControlTest, TheRequestLogComesBackByteForByte) {
    // Header values with spaces, '%', '&', '+' and GBK bytes.
    const std::vector<std::string> headers = {"Cookie: a=1; b=%41+&c", "X-Word: \xc1\xac\xd2\xc2\xc8\xb9 x",
                                              "Referer: http://127.0.0.1/list?q=a b"};
    fetch(url("/item.htm?id=1001&x=%C1%AC"), headers);
    fetch(url("/no/such/page"));
    const std::vector<sim::LoggedRequest> local = m_process.requests();
    const std::vector<sim::LoggedRequest> told = remote().requests();
    ASSERT_EQ(local.size(), 2u);
    ASSERT_EQ(told.size(), local.size());
    for (std::size_t i = 0; i < local.size(); ++i) {
        EXPECT_EQ(told[i].method, local[i].method);
        EXPECT_EQ(told[i].target, local[i].target);
        EXPECT_EQ(told[i].headerLines, local[i].headerLines);
    }
    EXPECT_EQ(told[0].header("x-word"), "\xc1\xac\xd2\xc2\xc8\xb9 x");

    remote().clearRequests();
    EXPECT_TRUE(m_process.requests().empty());
}

TEST_F(SimControlTest, FaultsFixedPagesAndRefusalsActOnTheServer) {
    sim::Fault broken;
    broken.status = 503;
    broken.errorBody = "\xb7\xfe\xce\xf1\xc6\xf7 busy & 100%";  // GBK text
    broken.onlyWhere = "id=1001";
    remote().setFault("/item.htm", broken);
    EXPECT_EQ(fetch(url("/item.htm?id=1001")).status, 503);
    EXPECT_EQ(fetch(url("/item.htm?id=1001")).body, broken.errorBody);
    EXPECT_EQ(fetch(url("/item.htm?id=1002")).status, 200) << "onlyWhere came across";

    sim::Fault moved;
    moved.redirectTo = "/elsewhere";
    moved.setCookie = "k=v; Path=/";
    remote().setFault("/list/", moved);
    const Answer redirected = fetch(url("/list/x.htm"));
    EXPECT_EQ(redirected.status, 302);
    remote().clearFaults();
    EXPECT_EQ(fetch(url("/item.htm?id=1001")).status, 200);

    sim::Response fixed;
    fixed.status = 201;
    fixed.contentType = "text/plain; charset=gbk";
    fixed.body = std::string("line one\r\n\xd6\xd0\xce\xc4\0tail", 20);
    remote().servePage("/fixed/page.htm", fixed);
    const Answer got = fetch(url("/fixed/page.htm"));
    EXPECT_EQ(got.status, 201);
    EXPECT_EQ(got.contentType, fixed.contentType);
    EXPECT_EQ(got.body, fixed.body);

    remote().setRefusal(sim::Refusal{1, 200});
    EXPECT_NE(fetch(url("/item.htm?id=1001")).body, sim::denyPageBody());
    EXPECT_EQ(fetch(url("/item.htm?id=1001")).body, sim::denyPageBody());
    // Control requests are not counted, logged or refused.
    m_process.clearRequests();
    EXPECT_TRUE(remote().requests().empty());
    remote().setRefusal(sim::Refusal{});
    EXPECT_NE(fetch(url("/item.htm?id=1001")).body, sim::denyPageBody());
}

TEST_F(SimControlTest, StartResetsTheServerAndChecksItsCatalogue) {
    sim::Fault broken;
    broken.status = 500;
    remote().setFault("/", broken);
    remote().servePage("/fixed", sim::Response{});
    fetch(url("/item.htm?id=1001"));

    sim::SimOptions refusing;
    refusing.refusal = sim::Refusal{0, 403};
    shelfwatch::testing::SimServer again(m_process.host(), refusing);
    ASSERT_TRUE(again.start()) << again.lastError();
    EXPECT_TRUE(m_process.requests().empty());
    EXPECT_EQ(fetch(url("/fixed")).status, 403) << "the refusal asked for, not the old fault";
    again.setRefusal(sim::Refusal{});
    EXPECT_EQ(fetch(url("/fixed")).status, 404) << "the fixed page is gone";
    EXPECT_EQ(fetch(url("/item.htm?id=1001")).status, 200) << "the fault is gone";

    struct OtherCatalogue {
        const char* reason;
        sim::SimOptions options;
    } const others[] = {
        {"another seed", sim::SimOptions{0, 2, 0}},
        {"another reference time",
         [] {
             sim::SimOptions o;
             o.referenceNow = item::fromCivil(2020, 1, 1);
             return o;
         }()},
    };
    for (const OtherCatalogue& c : others) {
        SCOPED_TRACE(c.reason);
        shelfwatch::testing::SimServer wrong(m_process.host(), c.options);
        EXPECT_FALSE(wrong.start());
        EXPECT_NE(wrong.lastError().find("--seed"), std::string::npos) << wrong.lastError();
    }
    shelfwatch::testing::SimServer nobody("127.0.0.1:1", sim::SimOptions{});
    EXPECT_FALSE(nobody.start());
}

TEST_F(SimControlTest, BadControlRequestsAreRefusedWithAReason) {
    const struct {
        const char* reason;
        const char* verb;
        std::string form;
    } cases[] = {
        {"unknown verb", "frobnicate", ""},
        {"fault without a prefix", "fault", "status=500"},
        {"fault status out of range", "fault", "prefix=%2F&status=700"},
        {"negative stall", "fault", "prefix=%2F&stallMs=-5"},
        {"latency beyond ten minutes", "latency", "ms=600001"},
        {"latency not a number", "latency", "ms=5x"},
        {"refusal without a count", "refusal", "status=403"},
        {"refusal status out of range", "refusal", "afterRequests=1&status=99"},
        {"page without a leading slash", "page", "path=x&body=y"},
        {"page without a body", "page", "path=%2Fx"},
        {"reset with a huge latency", "reset", "latencyMs=99999999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Answer answer =
            fetch(url(std::string(sim::kControlPrefix) + c.verb), {}, c.form.empty() ? "x" : c.form);
        EXPECT_EQ(answer.status, 400);
        EXPECT_FALSE(answer.body.empty());
    }
    EXPECT_TRUE(m_process.requests().empty()) << "control requests are not logged";
    // Without --control the same path is an ordinary (logged, unknown) page.
    sim::MarketSim plain;
    ASSERT_TRUE(plain.start());
    shelfwatch::testing::SimServer through(plain.host(), sim::SimOptions{});
    EXPECT_FALSE(through.start());
    EXPECT_EQ(plain.requests().size(), 1u);
}

TEST(SimControlText, PercentEncodingAndTheLogFormatRoundTrip) {
    const std::string texts[] = {
        "",     "plain", "a b+c&d=e%f", std::string("\0\x01\xff", 3), "\xc1\xac\xd2\xc2", "line\r\nbreak",
        "%zz%4"};
    for (const std::string& text : texts) {
        EXPECT_EQ(sim::percentDecode(sim::percentEncode(text)), text);
        EXPECT_EQ(sim::parseForm(sim::formField("k", text)).at("k"), text);
    }
    EXPECT_EQ(sim::percentDecode("%zz%4"), "%zz%4") << "a stray % stays";
    const std::vector<sim::LoggedRequest> log = {{"GET", "/a b?x=1", {"H: v v", "", "Empty:"}},
                                                 {"POST", "", {}}};
    const std::vector<sim::LoggedRequest> back = sim::decodeRequestLog(sim::encodeRequestLog(log));
    ASSERT_EQ(back.size(), log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(back[i].method, log[i].method);
        EXPECT_EQ(back[i].target, log[i].target);
        EXPECT_EQ(back[i].headerLines, log[i].headerLines);
    }
}

}  // namespace
