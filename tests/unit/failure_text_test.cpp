// The Chinese causes the desktop program shows for a failed fetch, and the
// message of a single item query that got no item page.
#include "net/failure_text.h"

#include "item/item_report.h"
#include "text/gbk_text.h"

#include <gtest/gtest.h>

namespace shelfwatch {
namespace {

net::FetchFailure failure(net::FetchFailureKind kind, const std::string& host, int status = 0,
                          const std::string& message = "") {
    net::FetchFailure f;
    f.kind = kind;
    f.host = host;
    f.httpStatus = status;
    f.message = message;
    return f;
}

TEST(FailureText, EachKindHasAShortChineseCauseNamingTheHost) {
    using K = net::FetchFailureKind;
    struct Case {
        net::FetchFailure failure;
        const char* cause;  // UTF-8
    };
    const Case cases[] = {
        {failure(K::HttpStatus, "127.0.0.1", 403, "HTTP status 403"), "127.0.0.1 返回 HTTP 403"},
        {failure(K::Refused, "127.0.0.1", 0, "Couldn't connect to server"), "127.0.0.1 拒绝连接或无法连接"},
        {failure(K::TimedOut, "item.example", 0, "Timeout was reached"), "item.example 响应超时"},
        {failure(K::NotResolved, "nohost.invalid"), "找不到主机 nohost.invalid（域名解析失败）"},
        {failure(K::Other, "127.0.0.1", 200, net::kNotAnItemPageMessage),
         "127.0.0.1 返回了登录、验证或拒绝访问页面"},
        {failure(K::ConnectionLost, "127.0.0.1"), "与 127.0.0.1 的连接中断"},
        {failure(K::Tls, "s.example"), "s.example 安全连接失败"},
        {failure(K::TooManyRedirects, "r.example"), "r.example 重定向次数过多"},
        {failure(K::Other, "o.example", 0, "something else"), "o.example 请求失败"},
        {failure(K::BadAddress, ""), "地址无效，无法访问"},
        {failure(K::None, "fine.example"), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::gbkToUtf8(net::failureCauseText(c.failure)), c.cause) << c.cause;
    }
}

TEST(FailureText, TheSingleItemQueryNamesWhatFailedButNotARemovedItem) {
    item::ItemDetails unreachable;
    unreachable.pageFailure = failure(net::FetchFailureKind::Refused, "127.0.0.1");
    EXPECT_EQ(
        text::gbkToUtf8(item::analysisFailureText("http://127.0.0.1:1/item.htm?id=1", unreachable)),
        "未能获取商品信息。\r\n网址：http://127.0.0.1:1/item.htm?id=1\r\n原因：127.0.0.1 拒绝连接或无法连接");

    // A page that came but named no seller (a deny page answered with 200).
    item::ItemDetails denied;
    denied.title = text::gbk("访问受限");
    const std::string deniedText =
        text::gbkToUtf8(item::analysisFailureText("http://h.example/item.htm", denied));
    EXPECT_NE(deniedText.find("原因：h.example 返回了登录、验证或拒绝访问页面"), std::string::npos)
        << deniedText;

    // Answers, not failures: the removed item keeps its own message; a good page says nothing.
    item::ItemDetails removed;
    removed.message = text::gbk("很抱歉，您查看的宝贝不存在，可能已下架或者被转移");
    EXPECT_EQ(item::analysisFailureText("http://h.example/item.htm", removed), "");
    item::ItemDetails good;
    good.seller = "s";
    EXPECT_EQ(item::analysisFailureText("http://h.example/item.htm", good), "");
}

}  // namespace
}  // namespace shelfwatch
