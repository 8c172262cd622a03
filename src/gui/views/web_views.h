// The Qt WebEngine implementations of the page and report views: the pages in
// a QWebEngineView, the ready state and element checks as scripts on the
// loaded page, the report handed to res/b.html through its script functions.
// Built when SHELFWATCH_WEBENGINE is on. Window thread only.
#pragma once

#include "gui/views/page_view.h"
#include "gui/views/report_view.h"

#include <QStringList>

#include <filesystem>

class QWebEngineView;

namespace shelfwatch::gui {

class WebPageView final : public PageView {
    Q_OBJECT

  public:
    explicit WebPageView(QWidget* parent);

    QWebEngineView* view() const { return m_view; }
    QWidget* widget() const override;
    void setUrl(const QUrl& url) override;
    QUrl url() const override;
    void inspect(const QString& elementId, Inspection answer) override;

  private:
    QWebEngineView* m_view = nullptr;
};

class WebReportView final : public ReportView {
    Q_OBJECT

  public:
    // Loads `page` (the report page) at once.
    WebReportView(QWidget* parent, const std::filesystem::path& page);

    QWebEngineView* view() const { return m_view; }
    QWidget* widget() const override;
    bool isReady() const override { return m_loaded; }
    void showReport(const ShownReport& shown) override;
    void blank() override;

    // The scripts sent to the page so far, in order (for tests).
    QStringList sentScripts() const { return m_sent; }

  private:
    void runScript(const QString& script);

    QWebEngineView* m_view = nullptr;
    bool m_loaded = false;
    QStringList m_pending;
    QStringList m_sent;
};

}  // namespace shelfwatch::gui
