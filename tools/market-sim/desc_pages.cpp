#include "desc_pages.h"

#include "text/gbk_text.h"

#include <cstdint>

namespace shelfwatch::sim {

using text::gbk;

namespace {

std::string num(std::int64_t v) { return std::to_string(v); }

}  // namespace

std::string descriptionAddress(const CatalogueItem& item, const PageHosts& hosts) {
    const std::string tail = hosts.simHost + kDescriptionPath + "?id=" + num(item.id);
    return item.isMall() ? "//" + tail : "http://" + tail;
}

std::string mainPictureAddress(const CatalogueItem& item, const PageHosts& hosts) {
    return "http://" + hosts.simHost + kPicturePrefix + (item.isMall() ? "big550.jpg" : "wide551.png");
}

std::string buildDescription(const CatalogueItem& item, const PageHosts& hosts) {
    const std::string img = "http://" + hosts.simHost + kPicturePrefix;
    const std::string backslashed = "http:\\\\" + hosts.simHost + "\\img\\b\\tiny.gif";
    std::string out = "<div class=\"desc\"><p>" + item.title + gbk("，正品保证，欢迎选购。") + "</p>\r\n";
    out += "<p><img align=\"absmiddle\" src=\"" + img + "big550.jpg\"></p>\r\n";
    out += "<p><img class=\"wide\"\r\n src=\"" + img + "wide551.png\" /></p>\r\n";
    out += "<p><img src=\"" + img + "a/tiny.gif\"><img src=\"" + backslashed + "\"></p>\r\n";
    out += "<p><IMG SRC=\"" + img + "upper.jpg\"></p>\r\n";
    out += "<p><img src=\"" + img + "notimage.jpg\"><img src=\"" + img + "truncated.jpg\"></p>\r\n";
    out += "<p><img src=\"" + img + "missing.jpg\"><img src=\"" + img + "q.jpg?x=1\"><img src=\"" + img +
           "..\"></p>\r\n";
    out += "<p>" + gbk("包邮，七天无理由退换。") + "</p></div>";
    return out;
}

std::string buildDescriptionAnswer(const CatalogueItem& item, const PageHosts& hosts) {
    return "var desc='" + buildDescription(item, hosts) + "';\n";
}

}  // namespace shelfwatch::sim
