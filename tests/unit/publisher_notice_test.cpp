#include "config/publisher_notice.h"

#include "config/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace shelfwatch;

class FirstRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("first-run-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(FirstRunTest, MissingFileIsAFirstRunOnceAndIsCreated) {
    EXPECT_TRUE(config::takeFirstRun(m_dir));
    std::ifstream in(m_dir / "configs.ini", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "[run]\r\nfirst=1\r\n");
    EXPECT_FALSE(config::takeFirstRun(m_dir));
    EXPECT_FALSE(config::takeFirstRun(m_dir));
}

TEST_F(FirstRunTest, StoredValueDecides) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no settings file
        bool first;
    };
    const Case cases[] = {
        {"empty value", "[run]\r\nfirst=\r\n", true},
        {"blank value (trimmed)", "[run]\r\nfirst=   \r\n", true},
        {"other key only", "[run]\r\nother=1\r\n", true},
        {"other section", "[misc]\r\nfirst=1\r\n", true},
        {"one", "[run]\r\nfirst=1\r\n", false},
        {"zero is not empty", "[run]\r\nfirst=0\r\n", false},
        {"names ignore case", "[RUN]\r\nFirst=yes\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir / "configs.ini");
        std::ofstream(m_dir / "configs.ini", std::ios::binary) << c.file;
        EXPECT_EQ(config::takeFirstRun(m_dir), c.first);
        EXPECT_FALSE(config::takeFirstRun(m_dir));
    }
}

TEST_F(FirstRunTest, UnwritableSettingsStayAFirstRun) {
    // A folder where the file should be: neither readable nor writable as a file.
    fs::create_directories(m_dir / "configs.ini");
    EXPECT_TRUE(config::takeFirstRun(m_dir));
    EXPECT_TRUE(config::takeFirstRun(m_dir));
}

TEST(NoticeAddressTest, PublisherAndBundledTargets) {
    config::MarketConfig publisher;
    publisher.publisherHost = "pub.example:8080";
    const fs::path res = "/opt/shelfwatch/res";
    struct Case {
        const char* name;
        std::string_view mode;
        std::string_view referrer;
        const char* url;
    };
    const Case cases[] = {
        {"start, empty referrer", config::kNoticeModeStart, "",
         "http://pub.example:8080/softdir/kestrel/kestrel.htm?m=start&r=&ver=1.6"},
        {"task", config::kNoticeModeTask, "",
         "http://pub.example:8080/softdir/kestrel/kestrel.htm?m=task&r=&ver=1.6"},
        {"hourly", config::kNoticeModeHourly, "",
         "http://pub.example:8080/softdir/kestrel/kestrel.htm?m=Refresh&r=&ver=1.6"},
        {"reload", config::kNoticeModeReload, "",
         "http://pub.example:8080/softdir/kestrel/kestrel.htm?m=Refresh1&r=&ver=1.6"},
        {"values are not encoded", "a b", "x&y",
         "http://pub.example:8080/softdir/kestrel/kestrel.htm?m=a b&r=x&y&ver=1.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const config::PageTarget target =
            config::noticeTarget(publisher, res, c.mode, c.referrer, config::kNoticeVersion);
        EXPECT_EQ(target.url, c.url);
        EXPECT_TRUE(target.bundledPage.empty());
    }

    const config::PageTarget bundled = config::noticeTarget(
        config::MarketConfig{}, res, config::kNoticeModeStart, "", config::kNoticeVersion);
    EXPECT_TRUE(bundled.url.empty());
    EXPECT_EQ(bundled.bundledPage, res / "notice.html");
    EXPECT_EQ(bundled.query, "m=start&r=&ver=1.6");

    EXPECT_EQ(config::sponsorTarget(publisher, res).url, "http://pub.example:8080/softdir/kestrel/zz.htm");
    const config::PageTarget sponsor = config::sponsorTarget(config::MarketConfig{}, res);
    EXPECT_TRUE(sponsor.url.empty());
    EXPECT_EQ(sponsor.bundledPage, res / "sponsor.html");
}

// "点此赞助" opens the sponsorship listing when one is configured, the bundled
// sponsor page otherwise; an address that is not a web page is never handed on.
TEST(NoticeAddressTest, SponsorListingTarget) {
    const fs::path res = "/opt/shelfwatch/res";
    struct Case {
        const char* why;
        const char* listing;
        const char* url;  // empty: the bundled page
    };
    const Case cases[] = {
        {"configured listing", "http://item.example/item.htm?id=42", "http://item.example/item.htm?id=42"},
        {"https, any case", "HTTPS://item.example/item.htm?id=7", "HTTPS://item.example/item.htm?id=7"},
        {"none configured", "", ""},
        {"a local file is not a listing", "file:///etc/passwd", ""},
        {"a program is not a listing", "C:\\Windows\\notepad.exe", ""},
        {"a bare scheme", "http://", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        config::MarketConfig market;
        market.publisherHost = "pub.example";
        market.sponsorListing = c.listing;
        const config::PageTarget target = config::sponsorListingTarget(market, res);
        EXPECT_EQ(target.url, c.url);
        EXPECT_EQ(target.bundledPage, std::string(c.url).empty() ? res / "sponsor.html" : fs::path());
    }
}

TEST(NoticeReloadTest, ReadyStateWords) {
    EXPECT_TRUE(config::isReadyStateComplete(config::readyStateNumber("complete")));
    for (const char* word : {"loading", "interactive", "", "Complete", "4"}) {
        SCOPED_TRACE(word);
        EXPECT_FALSE(config::isReadyStateComplete(config::readyStateNumber(word)));
    }
    EXPECT_TRUE(config::isReadyStateComplete(4.00000001));
    EXPECT_FALSE(config::isReadyStateComplete(4.001));
}

// One notice browser's life: each step is a finished load (or a scheduled load)
// and whether it asks for the address once more.
TEST(NoticeReloadTest, AtMostThreeReloadsInARow) {
    enum Step { Scheduled, Marked, Unmarked, Loading };
    struct Case {
        Step step;
        bool reload;
    };
    // clang-format off
    const Case life[] = {
        {Scheduled, false},
        {Marked, false},     // the publisher's page: loaded once
        {Unmarked, true},    // the server went away: error pages from here on
        {Unmarked, true},
        {Loading, false},    // not complete: ignored, and not counted
        {Unmarked, true},
        {Unmarked, false},   // three in a row: wait for the timer
        {Unmarked, false},
        {Scheduled, false},  // the hourly timer
        {Unmarked, true},
        {Marked, false},     // back: the count starts afresh
        {Unmarked, true},
        {Unmarked, true},
        {Unmarked, true},
        {Unmarked, false},
    };
    // clang-format on
    config::NoticeReloads reloads;
    int index = 0;
    for (const Case& c : life) {
        SCOPED_TRACE(index++);
        switch (c.step) {
            case Scheduled:
                reloads.scheduledLoad();
                EXPECT_EQ(reloads.reloadsInARow(), 0);
                break;
            case Marked:
                EXPECT_EQ(reloads.afterLoad(4, true), c.reload);
                break;
            case Unmarked:
                EXPECT_EQ(reloads.afterLoad(4, false), c.reload);
                break;
            case Loading:
                EXPECT_EQ(reloads.afterLoad(3, false), c.reload);
                break;
        }
    }
}

}  // namespace

