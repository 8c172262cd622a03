// The page and report views without a web engine (Windows builds, and Linux
// with SHELFWATCH_WEBENGINE off). Pages show in a QTextBrowser: bundled pages
// are read from disk, the publisher's pages fetched on a worker thread with the
// program's own HTTP client, and the ready state and element checks answered
// from the loaded source (no scripts run); links open in the system browser.
// The report is painted by ReportChart, and a button writes the full report
// page (res/b.html with the data and chart library inline) and opens it in the
// system browser. Window thread only; a page fetch's worker only hands its
// bytes back to the window thread, and is never waited for.
#pragma once

#include "gui/views/page_view.h"
#include "gui/views/report_view.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QScrollArea;
class QTextBrowser;

namespace shelfwatch::gui {

class ReportChart;

class TextPageView final : public PageView {
    Q_OBJECT

  public:
    explicit TextPageView(QWidget* parent);
    ~TextPageView() override;

    QTextBrowser* browser() const { return m_browser; }
    QWidget* widget() const override;
    void setUrl(const QUrl& url) override;
    QUrl url() const override { return m_url; }
    void inspect(const QString& elementId, Inspection answer) override;

    // The loaded page's source, UTF-8 (empty while loading).
    const std::string& pageSource() const { return m_source; }

    class Fetches;

  private:
    void finishLoad(std::uint64_t load, bool ok, const std::string& bytes);
    void openLink(const QUrl& link);

    QTextBrowser* m_browser = nullptr;
    QUrl m_url;
    std::string m_source;
    bool m_complete = false;
    std::uint64_t m_load = 0;  // the latest navigation; older answers are dropped
    std::shared_ptr<Fetches> m_fetches;
};

class NativeReportView final : public ReportView {
    Q_OBJECT

  public:
    NativeReportView(QWidget* parent, const std::filesystem::path& page);

    ReportChart* chart() const { return m_chart; }
    QPushButton* openButton() const { return m_open; }
    QWidget* widget() const override;
    bool isReady() const override { return true; }
    void showReport(const ShownReport& shown) override;
    void blank() override;

    // Writes the last report as a self-contained page and opens it in the
    // system browser; false (with a message to the user) when it cannot.
    bool openFullReport();
    // Where openFullReport writes the page.
    std::filesystem::path fullReportPath() const;

  private:
    QWidget* m_box = nullptr;
    QScrollArea* m_scroll = nullptr;
    ReportChart* m_chart = nullptr;
    QPushButton* m_open = nullptr;
    std::filesystem::path m_resDir;
    std::unique_ptr<ShownReport> m_last;
};

}  // namespace shelfwatch::gui
