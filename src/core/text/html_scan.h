// Reading HTML pages without a browser engine: which charset a page is in, and
// whether it holds an element of a given id. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace shelfwatch::text {

// An HTML page's bytes as UTF-8, for views that show a page without a web
// engine. A byte-order mark, else the charset its head names (<meta charset>
// or the content-type form) decides: UTF-8, or GBK for "gbk", "gb2312" and
// "gb18030"; a page that names neither is UTF-8 when it is valid UTF-8 and GBK
// otherwise (the publisher's own pages are older GBK pages).
std::string htmlPageUtf8(std::string_view bytes);

// Whether the HTML source holds an element whose id attribute is `id` exactly
// (attribute names in any case, values quoted or not). Text in comments, in
// <script> and <style> elements and outside tags is not an element.
bool pageHasElementId(std::string_view html, std::string_view id);

}  // namespace shelfwatch::text
