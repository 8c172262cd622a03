// Renders the first-run welcome window, its browser showing the bundled sponsor
// page, into a PNG (docs/welcome-window.png), and optionally the bundled notice
// page at the size of the main window's notice browser. Needs a display
// (xvfb-run); windows are taken from the screen so web engine pages are in the
// picture.
// Usage: gui_welcome_screenshot OUTPUT.png [NOTICE.png]
#include "config/data_dir.h"
#include "config/market_config.h"
#include "config/publisher_notice.h"
#include "gui/page_url.h"
#include "gui/startup.h"
#include "gui/views/page_view.h"
#include "gui/welcome_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <filesystem>

namespace {

// Shows the view's window and lets the page load and paint.
void waitForPage(shelfwatch::gui::PageView* view) {
    bool loaded = false;
    const QMetaObject::Connection connection =
        QObject::connect(view, &shelfwatch::gui::PageView::loadFinished, [&](bool) { loaded = true; });
    view->widget()->window()->show();
    QElapsedTimer clock;
    clock.start();
    while ((!loaded || clock.elapsed() < 1500) && clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QObject::disconnect(connection);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace shelfwatch;
    gui::prepareProcessEnvironment(argc, argv);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: gui_welcome_screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    const std::filesystem::path res = config::programDir() / "res";
    const QUrl sponsor = gui::pageUrl(config::sponsorTarget(config::MarketConfig{}, res));
    gui::WelcomeWindow window(sponsor);
    waitForPage(window.sponsorView());
    bool ok = window.screen()->grabWindow(window.winId()).save(QString::fromLocal8Bit(argv[1]));
    if (argc > 2) {
        // The main window's notice browser is 188 pixels wide and 265 high at least.
        QWidget notice(nullptr, Qt::FramelessWindowHint);
        notice.setFixedSize(188, 265);
        gui::PageView* view = gui::PageView::create(&notice);
        view->widget()->setGeometry(0, 0, 188, 265);
        view->setUrl(gui::pageUrl(config::noticeTarget(config::MarketConfig{}, res, config::kNoticeModeStart,
                                                       "", config::kNoticeVersion)));
        waitForPage(view);
        ok = notice.screen()->grabWindow(notice.winId()).save(QString::fromLocal8Bit(argv[2])) && ok;
    }
    return ok ? 0 : 1;
}
