// The first-run welcome and the notice browser: the welcome window's controls,
// the welcome shown once per data directory (also in task mode), the notice
// address the simulator receives, the bundled page when no publisher host is
// set, and the bounded reload of a notice page that lacks its marker.
#include "config/ini_file.h"
#include "config/publisher_notice.h"
#include "gui/handlers/handlers.h"
#include "gui/startup.h"
#include "gui/views/page_view.h"
#include "gui/welcome_window.h"

#include "gui_harness.h"
#include "support/simulated_market.h"
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#if SHELFWATCH_WEBENGINE
#include "gui/views/web_views.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#else
#include "gui/views/native_views.h"

#include <QTextBrowser>
#endif

#include <filesystem>
#include <string>
#include <vector>

using namespace shelfwatch;
using testing::GuiHarness;

namespace {

const std::string kNoticePath = "/softdir/kestrel/kestrel.htm";

std::vector<std::string> noticeRequests(const testing::SimServer& server) {
    std::vector<std::string> targets;
    for (const sim::LoggedRequest& request : server.requests()) {
        if (request.target.rfind(kNoticePath, 0) == 0) targets.push_back(request.target);
    }
    return targets;
}

gui::MainWindow::Options withBrowser() {
    gui::MainWindow::Options options;
    options.noticeBrowser = true;
    return options;
}

gui::PageView* noticeView(GuiHarness& h) { return h.window.noticeView(); }

// The text of the element with this id on the loaded page, as the view shows it.
QString elementText(gui::PageView* view, const QString& id) {
#if SHELFWATCH_WEBENGINE
    QVariant text;
    bool answered = false;
    static_cast<gui::WebPageView*>(view)->view()->page()->runJavaScript(
        QStringLiteral("document.getElementById('%1').textContent").arg(id), [&](const QVariant& value) {
            text = value;
            answered = true;
        });
    if (!QTest::qWaitFor([&] { return answered; }, 10000)) return QStringLiteral("no answer");
    return text.toString();
#else
    // No scripts run here: what the page itself holds there, without them.
    auto* page = static_cast<gui::TextPageView*>(view);
    const std::string& source = page->pageSource();
    const std::string open = "id=\"" + id.toStdString() + "\">";
    const std::size_t at = source.find(open);
    if (at == std::string::npos) return QStringLiteral("no element");
    const std::size_t from = at + open.size();
    return QString::fromStdString(source.substr(from, source.find('<', from) - from));
#endif
}

void runNotice(GuiHarness& h, std::string_view mode) {
    gui::handlers::openNotice(h.context, std::string(mode), "", std::string(config::kNoticeVersion));
}

}  // namespace

// Takes the addresses the program hands to the system browser.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class WelcomeTest : public QObject {
    Q_OBJECT

  public slots:
    // The system browser's stand-in: what the program asked it to open.
    void openedUrl(const QUrl& url) { m_opened.append(url); }

  private:
    QList<QUrl> m_opened;

  private slots:
    void init() { gui::dialogs::resetScript(); }

    void welcomeWindowControls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("标签1") << "titleLabel" << QRect(0, 8, 392, 32)
                               << QStringLiteral("欢迎使用Shelfwatch！");
        QTest::newRow("标签2")
            << "welcomeTextLabel" << QRect(9, 38, 399, 130)
            << QStringLiteral(
                   "\n如果需要依据您的意愿进行二次开发，请联系作者。\n"
                   "软件的发展，离不开您的支持。所以恳请您在使用前或者使用一段时间后，略微赞助作者。"
                   "（软件窗口中有赞助按钮。）\n"
                   "邮箱与支付宝  shelfwatch@example.com\n"
                   " (本窗口只会在第一次使用出现)");
        QTest::newRow("按钮2") << "sponsorPushButton" << QRect(304, 112, 72, 24)
                               << QStringLiteral("点此赞助");
        QTest::newRow("超文本浏览框1") << "sponsorWebEngineView" << QRect(8, 145, 395, 77) << QString();
        QTest::newRow("按钮1") << "closePushButton" << QRect(73, 229, 256, 24) << QStringLiteral("关闭窗口");
    }

    void welcomeWindowControls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        gui::WelcomeWindow window(QUrl(QStringLiteral("about:blank")));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.size(), QSize(418, 289));
        QCOMPARE(window.pos(), QPoint(50, 50));
        QWidget* control = window.findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
    }

    void buttonsOfTheWelcomeWindow() {
        gui::WelcomeWindow window(QUrl(QStringLiteral("about:blank")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Nothing to open until a listing is given; the window stays either way.
        window.sponsorButton()->click();
        QVERIFY(m_opened.isEmpty());
        QVERIFY(window.isVisible());
        // The listing opens in the user's browser, the bundled page as well.
        const QUrl listing(QStringLiteral("http://item.example/item.htm?id=42"));
        const QUrl bundled = QUrl::fromLocalFile(QStringLiteral("/opt/shelfwatch/res/sponsor.html"));
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openedUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
        window.setSponsorListing(listing);
        window.sponsorButton()->click();
        window.setSponsorListing(bundled);
        window.sponsorButton()->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(m_opened, (QList<QUrl>{listing, bundled}));
        QVERIFY(window.isVisible());
        window.closeButton()->click();
        QVERIFY(!window.isVisible());
    }

    // What configs.ini holds before the start, and whether the welcome shows.
    void welcomeOncePerDataDirectory_data() {
        QTest::addColumn<QByteArray>("settings");  // "-": no file
        QTest::addColumn<bool>("shown");
        QTest::newRow("no file") << QByteArray("-") << true;
        QTest::newRow("empty value") << QByteArray("[run]\r\nfirst=\r\n") << true;
        QTest::newRow("zero") << QByteArray("[run]\r\nfirst=0\r\n") << false;
        QTest::newRow("one") << QByteArray("[run]\r\nfirst=1\r\n") << false;
    }

    void welcomeOncePerDataDirectory() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, shown);
        GuiHarness h;
        const std::filesystem::path file = config::settingsFilePath(h.context.walk.dataDir);
        if (settings != "-") {
            QFile out(QString::fromStdU16String(file.u16string()));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(settings);
        }
        runNotice(h, config::kNoticeModeStart);
        const QStringList once = shown ? QStringList{QStringLiteral("welcomeDialog")} : QStringList{};
        QCOMPARE(gui::dialogs::shownWindows(), once);
        QVERIFY(!config::iniRead(file, "run", "first", "").empty());
        // The next start, and the hourly timer, show nothing more.
        runNotice(h, config::kNoticeModeStart);
        gui::handlers::onNoticeTimer(h.context);
        QCOMPARE(gui::dialogs::shownWindows(), once);
    }

    // The welcome of the first start opens the sponsorship listing the
    // configuration names, or the bundled page when it names none.
    void firstStartWelcomeOpensTheConfiguredListing_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("opened");  // "": the bundled sponsor.html
        const QString listing = QStringLiteral("http://item.example/item.htm?id=42");
        QTest::newRow("configured") << listing << listing;
        QTest::newRow("none set") << QString() << QString();
    }

    void firstStartWelcomeOpensTheConfiguredListing() {
        QFETCH(QString, listing);
        QFETCH(QString, opened);
        config::MarketConfig market;
        market.sponsorListing = listing.toStdString();
        GuiHarness h(gui::MainWindow::Options{}, market);
        gui::dialogs::setModalStandIn([](QDialog& dialog) {
            if (auto* sponsor = dialog.findChild<QPushButton*>(QStringLiteral("sponsorPushButton")))
                sponsor->click();
        });
        m_opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openedUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
        runNotice(h, config::kNoticeModeStart);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(gui::dialogs::shownWindows(), QStringList{QStringLiteral("welcomeDialog")});
        QCOMPARE(m_opened.size(), 1);
        if (opened.isEmpty()) {
            QVERIFY2(m_opened[0].isLocalFile(), qPrintable(m_opened[0].toString()));
            QCOMPARE(m_opened[0].fileName(), QStringLiteral("sponsor.html"));
        } else {
            QCOMPARE(m_opened[0], QUrl(opened));
        }
    }

    void firstStartInTaskModeShowsTheWelcome() {
        GuiHarness h;
        gui::StartDecision decision;
        decision.mode = gui::StartMode::Task;
        QCOMPARE(gui::runMainWindow(h.context, decision), 0);
        QCOMPARE(gui::dialogs::shownWindows(), QStringList{QStringLiteral("welcomeDialog")});
    }

    void headlessStartLeavesTheFlagAlone() {
        GuiHarness h;
        gui::dialogs::setHeadless(true);
        runNotice(h, config::kNoticeModeTask);
        gui::dialogs::setHeadless(false);
        QVERIFY(gui::dialogs::shownWindows().isEmpty());
        QCOMPARE(config::iniRead(config::settingsFilePath(h.context.walk.dataDir), "run", "first", "-"),
                 std::string("-"));
    }

    // No publisher host: the bundled page, which carries the marker and the version.
    void bundledNoticePage() {
        GuiHarness h(withBrowser());
        gui::PageView* view = noticeView(h);
        QVERIFY(view);
        QSignalSpy loads(view, &gui::PageView::loadFinished);
        runNotice(h, config::kNoticeModeStart);
        QCOMPARE(view->url().fileName(), QStringLiteral("notice.html"));
        QCOMPARE(view->url().query(), QStringLiteral("m=start&r=&ver=1.6"));
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, 20000);
        QCOMPARE(loads.at(0).at(0).toBool(), true);
#if SHELFWATCH_WEBENGINE
        // The page's script shows the version from its address.
        QCOMPARE(elementText(view, QStringLiteral("version")), QStringLiteral("1.6"));
#else
        // Without scripts the version stays blank; the page itself is shown.
        QCOMPARE(elementText(view, QStringLiteral("version")), QString());
        auto* browser = static_cast<gui::TextPageView*>(view)->browser();
        QVERIFY(browser->toPlainText().contains(QStringLiteral("数据目录")));
#endif
        QTest::qWait(1000);
        QCOMPARE(loads.count(), 1);
        QCOMPARE(h.window.noticeReloads().reloadsInARow(), 0);
    }

    // The simulator as publisher: its page has the marker and is asked for once;
    // while it answers with an error page the address is asked for again three
    // times, then only the next hourly load asks again.
    void noticeReloadsAreBounded() {
        testing::SimulatedMarket market;
        QVERIFY(market.start());
        GuiHarness h(withBrowser(), market.market);
        testing::SimServer& server = market.server;

        runNotice(h, config::kNoticeModeStart);
        QTRY_COMPARE_WITH_TIMEOUT(noticeRequests(server).size(), std::size_t{1}, 20000);
        QCOMPARE(noticeRequests(server).front(), kNoticePath + "?m=start&r=&ver=1.6");
        QTest::qWait(1500);
        QCOMPARE(noticeRequests(server).size(), std::size_t{1});

        sim::Fault broken;
        broken.status = 500;
        broken.errorBody = "<html><body>Internal Server Error</body></html>";
        server.setFault(kNoticePath, broken);
        server.clearRequests();
        gui::handlers::onNoticeTimer(h.context);
        const std::vector<std::string> expected = {
            kNoticePath + "?m=Refresh&r=&ver=1.6", kNoticePath + "?m=Refresh1&r=&ver=1.6",
            kNoticePath + "?m=Refresh1&r=&ver=1.6", kNoticePath + "?m=Refresh1&r=&ver=1.6"};
        QTRY_COMPARE_WITH_TIMEOUT(noticeRequests(server).size(), expected.size(), 20000);
        QTest::qWait(2000);
        QCOMPARE(noticeRequests(server), expected);

        // The server is back by the next hour: one load, no reload.
        server.clearFaults();
        server.clearRequests();
        gui::handlers::onNoticeTimer(h.context);
        QTRY_COMPARE_WITH_TIMEOUT(noticeRequests(server).size(), std::size_t{1}, 20000);
        QTest::qWait(1500);
        QCOMPARE(noticeRequests(server), std::vector<std::string>{kNoticePath + "?m=Refresh&r=&ver=1.6"});
    }

    // A publisher host nobody listens on: the browser's own error page, reloaded
    // three times, then quiet.
    void unreachablePublisherIsNotHammered() {
        config::MarketConfig market;
        market.publisherHost = "127.0.0.1:1";
        GuiHarness h(withBrowser(), market);
        gui::PageView* view = noticeView(h);
        QSignalSpy loads(view, &gui::PageView::loadFinished);
        runNotice(h, config::kNoticeModeStart);
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 4, 20000);
        QTest::qWait(2000);
        QCOMPARE(loads.count(), 4);
        QCOMPARE(h.window.noticeReloads().reloadsInARow(), config::NoticeReloads::kMaxReloadsInARow);
    }

#if !SHELFWATCH_WEBENGINE
    // The text browser: the publisher's GBK page shown as text, and its links
    // opened in the system browser, relative ones against the page's address;
    // other schemes and in-page anchors never leave the program.
    void textBrowserShowsThePublisherPageAndOpensLinksOutside() {
        testing::SimulatedMarket market;
        QVERIFY(market.start());
        GuiHarness h(withBrowser(), market.market);
        auto* view = static_cast<gui::TextPageView*>(noticeView(h));
        QSignalSpy loads(view, &gui::PageView::loadFinished);
        runNotice(h, config::kNoticeModeStart);
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, 20000);
        QCOMPARE(loads.at(0).at(0).toBool(), true);
        const QString shown = view->browser()->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("模拟市场公告")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("启动方式：start")));
        QCOMPARE(view->browser()->contextMenuPolicy(), Qt::NoContextMenu);

        UrlCatcher catcher;
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        const QUrl page = view->url();
        for (const char* link : {"zz.htm?x=1", "https://example.com/a", "#top", "javascript:alert(1)",
                                 "mailto:someone@example.com", "file:///etc/passwd"}) {
            emit view->browser()->anchorClicked(QUrl(QString::fromLatin1(link)));
        }
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        const QList<QUrl> expected = {page.resolved(QUrl(QStringLiteral("zz.htm?x=1"))),
                                      QUrl(QStringLiteral("https://example.com/a")),
                                      QUrl(QStringLiteral("mailto:someone@example.com"))};
        QCOMPARE(catcher.opened, expected);
        QCOMPARE(expected.front().path(), QStringLiteral("/softdir/kestrel/zz.htm"));
        QCOMPARE(loads.count(), 1);  // nothing navigated inside the view
    }
#endif
};

SHELFWATCH_GUI_TEST_MAIN(WelcomeTest)
#include "welcome_test.moc"
