#include "net/failure_text.h"

#include "text/gbk_text.h"

namespace shelfwatch::net {

std::string failureCauseText(const FetchFailure& failure) {
    // Causes that make sense without a host: an address that names none.
    if (failure.kind == FetchFailureKind::None) return {};
    if (failure.kind == FetchFailureKind::BadAddress || failure.host.empty()) {
        static const std::string kBadAddress = text::gbk("地址无效，无法访问");
        return failure.host.empty() ? kBadAddress : failure.host + " " + kBadAddress;
    }
    const std::string& host = failure.host;
    switch (failure.kind) {
        case FetchFailureKind::NotResolved:
            return text::gbk("找不到主机 ") + host + text::gbk("（域名解析失败）");
        case FetchFailureKind::Refused:
            return host + text::gbk(" 拒绝连接或无法连接");
        case FetchFailureKind::TimedOut:
            return host + text::gbk(" 响应超时");
        case FetchFailureKind::Tls:
            return host + text::gbk(" 安全连接失败");
        case FetchFailureKind::HttpStatus:
            return host + text::gbk(" 返回 HTTP ") + std::to_string(failure.httpStatus);
        case FetchFailureKind::ConnectionLost:
            return text::gbk("与 ") + host + text::gbk(" 的连接中断");
        case FetchFailureKind::TooManyRedirects:
            return host + text::gbk(" 重定向次数过多");
        case FetchFailureKind::Other:
            if (failure.message == kNotAnItemPageMessage || failure.message == kNotAServiceAnswerMessage)
                return host + text::gbk(" 返回了登录、验证或拒绝访问页面");
            break;
        default:
            break;
    }
    return host + text::gbk(" 请求失败");
}

}  // namespace shelfwatch::net
