#include "gui/views/native_views.h"

#include "config/publisher_notice.h"
#include "gui/dialogs.h"
#include "gui/views/report_chart.h"
#include "net/cookie_jar.h"
#include "net/page_fetcher.h"
#include "text/html_scan.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace shelfwatch::gui {
namespace {

// A notice or sponsor page is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxPageBytes = 4 << 20;

std::string readLocalPage(const QString& file, bool& ok) {
    QFile in(file);
    ok = in.open(QIODevice::ReadOnly);
    if (!ok) return {};
    QByteArray bytes = in.read(kMaxPageBytes);
    return bytes.toStdString();
}

// CSS reads a unitless line-height as a multiple of the font size, the text
// document as a share of the font's own line spacing, which CJK fonts already
// make half as much again; the loaded page gets the heights CSS means.
void useCssLineHeights(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() != QTextBlockFormat::ProportionalHeight) continue;
        QFont font = document.defaultFont();
        font = block.charFormat().font().resolve(font);
        const QFontMetricsF metrics(font);
        const qreal em = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        format.setLineHeight(std::max(metrics.height(), em * format.lineHeight() / 100.0),
                             QTextBlockFormat::FixedHeight);
        QTextCursor(block).setBlockFormat(format);
    }
}

QString errorPage(const QUrl& url) {
    return QStringLiteral("<p><b>无法显示此页</b></p><p>%1</p>").arg(url.toDisplayString().toHtmlEscaped());
}

}  // namespace

// The workers that fetch publisher pages. Each load gets its own thread; the
// view asks for them and takes the answers on its own thread. When the view
// goes first, workers still fetching are let go: they hold this object, not
// the view, and drop their answer.
class TextPageView::Fetches {
  public:
    explicit Fetches(TextPageView* view) : m_view(view), m_fetcher(m_cookies, fetchOptions()) {}

    static std::shared_ptr<Fetches> make(TextPageView* view) { return std::make_shared<Fetches>(view); }

    void start(const std::shared_ptr<Fetches>& self, std::uint64_t load, std::string url) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_workers, [](Worker& worker) {
            if (!*worker.done) return false;
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([self, load, url = std::move(url), done] {
            net::FetchResult result = self->m_fetcher.fetch(url, "");
            // An answer of any status is a page the server sent; no answer at all is a failed load.
            const bool answered =
                !result.failure.failed() || result.failure.kind == net::FetchFailureKind::HttpStatus;
            self->deliver(load, answered, std::move(result.body));
            done->store(true);
        });
        m_workers.push_back(Worker{std::move(thread), std::move(done)});
    }

    // The view is going: no answer reaches it any more.
    void release() {
        std::lock_guard lock(m_mutex);
        m_view = nullptr;
        for (Worker& worker : m_workers) {
            if (*worker.done) {
                worker.thread.join();
            } else {
                worker.thread.detach();
            }
        }
        m_workers.clear();
    }

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    static net::FetchOptions fetchOptions() {
        net::FetchOptions options;
        options.timeoutMs = 15000;
        options.totalTimeoutMs = 60000;
        options.maxBodyBytes = kMaxPageBytes;
        return options;
    }

    void deliver(std::uint64_t load, bool ok, std::string bytes) {
        std::lock_guard lock(m_mutex);
        if (m_view == nullptr) return;
        // Queued to the view's thread; dropped with the view should it go first.
        TextPageView* view = m_view;
        QMetaObject::invokeMethod(
            view, [view, load, ok, bytes = std::move(bytes)] { view->finishLoad(load, ok, bytes); },
            Qt::QueuedConnection);
    }

    std::mutex m_mutex;
    TextPageView* m_view;
    net::CookieJar m_cookies;
    net::CurlFetcher m_fetcher;
    std::vector<Worker> m_workers;
};

PageView* PageView::create(QWidget* parent) { return new TextPageView(parent); }

void PageView::prepareProcess() {}

ReportView* ReportView::create(QWidget* parent, const std::filesystem::path& page) {
    return new NativeReportView(parent, page);
}

TextPageView::TextPageView(QWidget* parent) : m_browser(new QTextBrowser(parent)) {
    setParent(m_browser);
    m_fetches = Fetches::make(this);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    m_browser->setOpenLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &TextPageView::openLink);
}

TextPageView::~TextPageView() { m_fetches->release(); }

QWidget* TextPageView::widget() const { return m_browser; }

void TextPageView::setUrl(const QUrl& url) {
    const std::uint64_t load = ++m_load;
    m_url = url;
    m_complete = false;
    m_source.clear();
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
        m_fetches->start(m_fetches, load, url.toString(QUrl::FullyEncoded).toStdString());
        return;
    }
    bool ok = true;
    std::string bytes;
    if (url.isLocalFile()) {
        bytes = readLocalPage(url.toLocalFile(), ok);
    } else if (url != QUrl(QStringLiteral("about:blank"))) {
        ok = false;
    }
    // As with a web engine, the load ends after setUrl has returned.
    QTimer::singleShot(0, this, [this, load, ok, bytes = std::move(bytes)] { finishLoad(load, ok, bytes); });
}

void TextPageView::finishLoad(std::uint64_t load, bool ok, const std::string& bytes) {
    if (load != m_load) return;
    m_complete = true;
    if (ok) {
        m_source = text::htmlPageUtf8(bytes);
        m_browser->document()->setBaseUrl(m_url);
        m_browser->setHtml(QString::fromUtf8(m_source.data(), static_cast<qsizetype>(m_source.size())));
        useCssLineHeights(*m_browser->document());
    } else {
        m_source.clear();
        m_browser->setHtml(errorPage(m_url));
    }
    emit loadFinished(ok);
}

void TextPageView::inspect(const QString& elementId, Inspection answer) {
    const double readyState = config::readyStateNumber(m_complete ? "complete" : "loading");
    const bool hasElement = m_complete && text::pageHasElementId(m_source, elementId.toStdString());
    QTimer::singleShot(
        0, this, [readyState, hasElement, answer = std::move(answer)] { answer(readyState, hasElement); });
}

void TextPageView::openLink(const QUrl& link) {
    if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment()) {
        m_browser->scrollToAnchor(link.fragment());
        return;
    }
    const QUrl target = m_url.resolved(link);
    const QString scheme = target.scheme().toLower();
    // Pages open outside the program, as the user's browser shows them.
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
        scheme == QStringLiteral("mailto")) {
        QDesktopServices::openUrl(target);
    }
}

NativeReportView::NativeReportView(QWidget* parent, const std::filesystem::path& page)
    : m_box(new QWidget(parent)), m_resDir(page.parent_path()) {
    setParent(m_box);
    m_box->setObjectName(QStringLiteral("nativeReportWidget"));
    m_chart = new ReportChart(m_box);
    m_chart->setObjectName(QStringLiteral("reportChartWidget"));
    m_scroll = new QScrollArea(m_box);
    m_scroll->setObjectName(QStringLiteral("reportScrollArea"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_chart);

    m_open = new QPushButton(QStringLiteral("在浏览器中打开完整报表"), m_box);
    m_open->setObjectName(QStringLiteral("openReportPushButton"));
    m_open->setAutoDefault(false);
    m_open->setEnabled(false);
    connect(m_open, &QPushButton::clicked, this, [this] { openFullReport(); });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch(1);
    row->addWidget(m_open);
    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(row);
}

QWidget* NativeReportView::widget() const { return m_box; }

void NativeReportView::showReport(const ShownReport& shown) {
    m_last = std::make_unique<ShownReport>(shown);
    m_chart->setReport(shown.grid, shown.best);
    m_open->setEnabled(true);
}

void NativeReportView::blank() {
    m_last.reset();
    m_chart->clear();
    m_open->setEnabled(false);
}

std::filesystem::path NativeReportView::fullReportPath() const {
    static constexpr const char* kName = "analysis-report.html";
    if (m_last && !m_last->outputDir.empty()) return m_last->outputDir / kName;
    const std::string unique =
        "shelfwatch-" + std::to_string(QCoreApplication::applicationPid()) + "-" + kName;
    return std::filesystem::path(QDir::tempPath().toStdU16String()) / unique;
}

bool NativeReportView::openFullReport() {
    if (!m_last) return false;
    const std::filesystem::path out = fullReportPath();
    std::string error;
    if (!report::writeReportPage(m_resDir, out, m_last->report, error)) {
        dialogs::showMessage(m_box, QStringLiteral("无法写出报表：") + QString::fromStdString(error));
        return false;
    }
    const QUrl file = QUrl::fromLocalFile(QString::fromStdU16String(out.u16string()));
    if (!QDesktopServices::openUrl(file)) {
        dialogs::showMessage(m_box, QStringLiteral("无法打开浏览器，报表已写到：") + file.toLocalFile());
        return false;
    }
    return true;
}

}  // namespace shelfwatch::gui
