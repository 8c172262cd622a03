#include "gui/views/web_views.h"

#include "config/publisher_notice.h"

#include "sys/environment.h"
#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <utility>

namespace shelfwatch::gui {

PageView* PageView::create(QWidget* parent) { return new WebPageView(parent); }

void PageView::prepareProcess() {
    // The web engine refuses to start as root with its sandbox on, and its GPU
    // path only produces warnings on virtual displays.
    auto setDefault = [](const char* name, const char* value) {
        if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
    };
    if (sys::runningAsRoot()) setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");
    setDefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

ReportView* ReportView::create(QWidget* parent, const std::filesystem::path& page) {
    return new WebReportView(parent, page);
}

WebPageView::WebPageView(QWidget* parent) : m_view(new QWebEngineView(parent)) {
    setParent(m_view);
    // The page's own browser menu (back, reload, view source) is not offered.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_view, &QWebEngineView::loadFinished, this, &PageView::loadFinished);
}

QWidget* WebPageView::widget() const { return m_view; }

void WebPageView::setUrl(const QUrl& url) { m_view->setUrl(url); }

QUrl WebPageView::url() const { return m_view->url(); }

void WebPageView::inspect(const QString& elementId, Inspection answer) {
    QString quoted = elementId;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    const QString probe =
        QStringLiteral("[document.readyState, document.getElementById('%1') !== null]").arg(quoted);
    QPointer<WebPageView> guard(this);
    m_view->page()->runJavaScript(probe, [guard, answer = std::move(answer)](const QVariant& result) {
        if (!guard) return;
        const QVariantList values = result.toList();
        answer(config::readyStateNumber(values.value(0).toString().toStdString()), values.value(1).toBool());
    });
}

WebReportView::WebReportView(QWidget* parent, const std::filesystem::path& page)
    : m_view(new QWebEngineView(parent)) {
    setParent(m_view);
    m_view->setObjectName(QStringLiteral("reportWebEngineView"));
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (!ok || m_view->url().scheme() != QStringLiteral("file")) return;
        m_loaded = true;
        // A report asked for while the page was still loading goes out now.
        const QStringList pending = std::exchange(m_pending, {});
        for (const QString& script : pending) runScript(script);
        emit ready();
    });
    m_view->load(QUrl::fromLocalFile(QString::fromStdU16String(page.u16string())));
}

QWidget* WebReportView::widget() const { return m_view; }

void WebReportView::showReport(const ShownReport& shown) {
    for (const std::string& script : report::reportScripts(shown.report))
        runScript(QString::fromStdString(script));
}

void WebReportView::blank() {
    m_loaded = false;
    m_pending.clear();
    m_view->setUrl(QUrl(QStringLiteral("about:blank")));
}

void WebReportView::runScript(const QString& script) {
    if (!m_loaded) {
        m_pending.append(script);
        return;
    }
    m_sent.append(script);
    m_view->page()->runJavaScript(script);
}

}  // namespace shelfwatch::gui
