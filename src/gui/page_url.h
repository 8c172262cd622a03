// Where a web view goes for a page the core named: the publisher's address as it
// stands, or a bundled page as a file address with the same query. Pure; any thread.
#pragma once

#include "config/publisher_notice.h"

#include <QString>
#include <QUrl>

namespace shelfwatch::gui {

inline QUrl pageUrl(const config::PageTarget& target) {
    if (target.bundledPage.empty()) return QUrl(QString::fromStdString(target.url));
    QUrl url = QUrl::fromLocalFile(QString::fromStdU16String(target.bundledPage.u16string()));
    if (!target.query.empty()) url.setQuery(QString::fromStdString(target.query));
    return url;
}

}  // namespace shelfwatch::gui
