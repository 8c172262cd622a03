// Reading HTML without a browser engine: the element scan that tells a complete
// notice page, and the charset sniffing of pages shown as text.
#include "text/html_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace shelfwatch;

// The marker check a view without a web engine makes on the page source.
TEST(HtmlScanTest, MarkerElementInTheSource) {
    struct Case {
        const char* name;
        const char* html;
        bool marked;
    };
    // clang-format off
    const Case cases[] = {
        {"double quotes", "<html><body><div id=\"client_mask\">x</div></body></html>", true},
        {"single quotes", "<div class='a' id='client_mask'></div>", true},
        {"unquoted, last in the tag", "<DIV ID=client_mask>", true},
        {"blanks around =", "<span data-x=\"1\" id = \"client_mask\" >", true},
        {"self-closing", "<input id=\"client_mask\"/>", true},
        {"after a script", "<script>var s = \"<div id='client_mask'>\";</script><p id=\"client_mask\">", true},
        {"no such element", "<div id=\"other\">client_mask</div>", false},
        {"id differs in case", "<div id=\"Client_Mask\">", false},
        {"longer id", "<div id=\"client_mask2\">", false},
        {"another attribute", "<div data-id=\"client_mask\" class=\"client_mask\">", false},
        {"in a comment", "<!-- <div id=\"client_mask\"> --><p>", false},
        {"in a script string", "<script>document.write('<div id=\"client_mask\">')</script>", false},
        {"in a style", "<style>/* <b id=client_mask> */</style>", false},
        {"in plain text", "id=\"client_mask\" &lt;div id=\"client_mask\"&gt;", false},
        {"in an end tag", "</div id=\"client_mask\">", false},
        {"cut in the tag", "<div id=\"client_mask\"", false},
        {"cut in the value", "<div id=\"client_mask", false},
        {"cut in a comment", "<!-- <div id=\"client_mask\">", false},
        {"empty page", "", false},
        {"only <", "<<<<", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::pageHasElementId(c.html, "client_mask"), c.marked);
    }
}

TEST(HtmlScanTest, PageBytesToUtf8) {
    const std::string utf8 = "\xE5\x85\xAC\xE5\x91\x8A";  // 公告
    const std::string gbk = "\xB9\xAB\xB8\xE6";           // 公告
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"UTF-8, declared", "<meta charset=\"utf-8\"><p>" + utf8, "<meta charset=\"utf-8\"><p>" + utf8},
        {"UTF-8 mark", "\xEF\xBB\xBF<p>" + utf8, "<p>" + utf8},
        {"GBK, declared", "<meta charset=gbk><p>" + gbk, "<meta charset=gbk><p>" + utf8},
        {"GB2312, content-type form",
         "<META http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">" + gbk,
         "<META http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">" + utf8},
        {"undeclared UTF-8", "<p>" + utf8, "<p>" + utf8},
        {"undeclared GBK", "<p>" + gbk, "<p>" + utf8},
        {"plain ASCII", "<p>ok</p>", "<p>ok</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::htmlPageUtf8(c.bytes), c.expected);
    }
    // A page that claims UTF-8 but is not keeps its bytes; the view shows what it can.
    const std::string lying = "<meta charset=utf-8>" + gbk;
    EXPECT_EQ(text::htmlPageUtf8(lying), lying);
    // Bad bytes in a GBK page never stop the conversion.
    EXPECT_FALSE(text::htmlPageUtf8("<p>\x81\x20\xFF").empty());
}

}  // namespace
