#include "collect/collect_outcome.h"

#include "net/failure_text.h"
#include "text/gbk_text.h"

namespace shelfwatch::collect {

std::string collectOutcomeText(const CollectResult& result, std::string_view mallCell,
                               const net::FetchFailure& lastFetch) {
    const std::string folder = text::utf8ToGbkReplacing(
        std::string(reinterpret_cast<const char*>(result.folder.u8string().c_str())));
    if (result.saved) {
        std::string text = result.error.empty()
                               ? text::gbk("采集完成，保存于：\r\n") + folder
                               : text::gbk("采集未完成，保存于：\r\n") + folder + text::gbk("\r\n出错：") +
                                     text::utf8ToGbkReplacing(result.error);
        if (result.failedPictures > 0) {
            text += text::gbk("\r\n") + std::to_string(result.failedPictures) +
                    text::gbk(" 张图片未能下载（留下空文件）");
        }
        if (result.skippedPictures > 0) {
            text += text::gbk("\r\n") + std::to_string(result.skippedPictures) +
                    text::gbk(" 张图片的名称不能用作文件名，未保存");
        }
        return text;
    }
    if (!result.error.empty()) return text::gbk("采集失败：") + text::utf8ToGbkReplacing(result.error);
    if (mallCell != text::gbk("真") && mallCell != text::gbk("假")) {
        return text::gbk(
            "采集失败：这一行的商品详情还没有获取（“商城”一栏为空），请先获取详情。未保存任何文件。");
    }
    if (lastFetch.failed()) {
        return text::gbk("采集失败：商品描述未能获取，") + net::failureCauseText(lastFetch) +
               text::gbk("。未保存任何文件。");
    }
    return text::gbk("采集失败：商品页面没有商品描述。未保存任何文件。");
}

}  // namespace shelfwatch::collect
