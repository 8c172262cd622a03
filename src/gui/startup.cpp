#include "gui/startup.h"

#include "config/command_line.h"
#include "config/data_dir.h"
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/main_window.h"
#include "gui/qt_main_panel.h"
#include "gui/views/page_view.h"
#include "net/page_fetcher.h"
#include "search/fetch_state.h"
#include "text/gbk_text.h"

#include "sys/environment.h"
#include "sys/stop_requests.h"
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace shelfwatch::gui {
namespace {

const std::string kTaskArgument = "task";

// Takes "--now VALUE" / "--now=VALUE" out of `args`; the last readable value counts.
std::optional<item::DateTime> takeNowOption(std::vector<std::string>& args) {
    std::optional<item::DateTime> now;
    for (std::size_t i = 0; i < args.size();) {
        std::string value;
        std::size_t taken = 0;
        if (args[i] == "--now" && i + 1 < args.size()) {
            value = args[i + 1];
            taken = 2;
        } else if (args[i].rfind("--now=", 0) == 0) {
            value = args[i].substr(6);
            taken = 1;
        }
        if (taken == 0) {
            ++i;
            continue;
        }
        item::DateTime parsed;
        if (item::parseIsoDateTime(value, parsed)) now = parsed;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    return now;
}

const char kUsage[] =
    "Finds when Taobao and Tmall listings start and end, in a window.\n"
    "Usage: shelfwatch [OPTIONS] [task]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   print this help and exit\n"
    "  --version                   print the version and exit\n"
    "  --data-dir DIR              the folder of market.ini and the settings (default: beside the program "
    "when writable, else the per-user data folder)\n"
    "  --now \"YYYY-MM-DD HH:MM:SS\" take this China time as now instead of the clock\n"
    "\n"
    "Arguments:\n"
    "  task                        run every saved task once with the window hidden, then end (for a "
    "scheduler; needs no display)\n"
    "\n"
    "shelfwatch-cli offers the same walks from a terminal: shelfwatch-cli --help.\n";

// The few texts of the toolkit's file dialogs that its Chinese catalog
// lacks (the type column's "Folder", "File Folder" on Windows, among them);
// everything else falls through to the catalog.
class ToolkitGapsTranslator final : public QTranslator {
  public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (context == nullptr || sourceText == nullptr) return {};
        if (std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
        static const std::pair<const char*, const char*> kTexts[] = {
            {"Folder", "文件夹"}, {"File Folder", "文件夹"}, {"Drive", "驱动器"}, {"Shortcut", "快捷方式"},
            {"File", "文件"},     {"%1 File", "%1 文件"},    {"Unknown", "未知"}};
        for (const auto& [english, chinese] : kTexts) {
            if (std::strcmp(sourceText, english) == 0) return QString::fromUtf8(chinese);
        }
        return {};
    }
};

}  // namespace

std::optional<std::string> informationRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") return std::string(kUsage);
        if (arg == "--version") return std::string("shelfwatch " SHELFWATCH_VERSION "\n");
        // The value of an option of ours is never taken for a request.
        if ((arg == "--data-dir" || arg == "--now") && i + 1 < argc) ++i;
    }
    return std::nullopt;
}

bool prepareProcessEnvironment(int argc, char** argv) {
    PageView::prepareProcess();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    config::takeDataDirOption(args);
    takeNowOption(args);
    const bool taskMode = !args.empty() && args.front() == kTaskArgument;
    if (!taskMode) return false;
    // A task run shows no window on any system, display or not: nobody is there
    // to click (on Windows the scheduler's run has a desktop all the same).
    // Messages go to standard error and run.log, and the run ends by itself.
    // Where no display exists, the toolkit starts without one.
    if (!sys::hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

StartArguments readStartArguments() {
    StartArguments start;
    std::vector<std::string> args;
    if (const std::optional<std::string> line = sys::systemCommandLine()) {
        // The system's own (wide) command line, split the classic way while still
        // UTF-8: a data folder named with characters outside GBK (자료) stays
        // whole. Only the arguments left after the folder and time go to GBK.
        args = config::splitUtf8CommandLine(*line);
    } else {
        const QStringList qtArgs = QCoreApplication::arguments();
        for (qsizetype i = 1; i < qtArgs.size(); ++i) args.push_back(qtArgs.at(i).toStdString());
    }
    start.dataDir = config::takeDataDirOption(args);
    start.now = takeNowOption(args);
    for (const std::string& arg : args) start.args.push_back(text::utf8ToGbk(arg));
    return start;
}

StartDecision decideStart(const std::vector<std::string>& args) {
    StartDecision decision;
    if (args.empty()) return decision;
    if (args.front() == kTaskArgument) {
        decision.mode = StartMode::Task;
    } else {
        decision.unknownArgument = args.front();
    }
    return decision;
}

bool installToolkitTranslations() {
    // Lives as long as the application: the translator must outlive every widget.
    auto* translator = new QTranslator(qApp);
    // The program speaks Chinese whatever the system's language is. The
    // catalogue comes with the program where it carries the toolkit itself
    // (translations/ beside it, as the Windows installer lays it out), else
    // from the toolkit's own folder.
    const QString beside = QString::fromStdU16String((config::programDir() / "translations").u16string());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), beside) &&
        !translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    QCoreApplication::installTranslator(new ToolkitGapsTranslator(qApp));
    return true;
}

bool useChineseLocale() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    return installToolkitTranslations();
}

void applySkin(const std::filesystem::path& programDir) {
    // The skinning library exists only as a Windows DLL; without it (always,
    // elsewhere) the toolkit's look is kept.
    std::error_code error;
    if (!std::filesystem::exists(programDir / "Skin_lib.dll", error)) return;
}

int runMainWindow(GuiContext& ctx, const StartDecision& decision) {
    net::setThreadEventPump([] { QCoreApplication::processEvents(); });
    MainWindow& window = ctx.window;

    if (decision.mode == StartMode::Task) {
        handlers::openNotice(ctx, "task", "", SHELFWATCH_VERSION);
        const int exitCode = handlers::runTaskMode(ctx);
        ctx.panel.shutDown();
        return exitCode;
    }

    if (decision.unknownArgument) {
        static const std::string kUnknown = text::gbk("未知的启动参数：");
        ctx.panel.showMessage(kUnknown + *decision.unknownArgument);
    }
    handlers::restoreWindowLayout(ctx);
    window.show();
    // A smoke test of an installed copy (the Windows installer's test): once the
    // window has been on screen for a moment, say so and end, also while the
    // welcome window of a first start waits for the user.
    if (qEnvironmentVariableIsSet("SHELFWATCH_QUIT_AFTER_SHOWN")) {
        QTimer::singleShot(1500, &window, [&window] {
            std::printf("main window shown: %dx%d\n", window.width(), window.height());
            endProcess(window.isVisible() ? 0 : 1);
        });
    }
    applySkin(config::programDir());
    handlers::openNotice(ctx, "start", "", SHELFWATCH_VERSION);
    window.noticeTimer()->start(MainWindow::kNoticeIntervalMs);
    handlers::onLocalCookieClicked(ctx, false);

    // Closing the main window ends the program even while other windows are open.
    QObject::connect(&window, &MainWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // SIGTERM (a session logout) or Ctrl-C stops the walks and closes the window
    // as the user's close does; the watch itself only sets atomics, so the window
    // thread looks for it, also while a walk on it lets events run.
    search::InterruptStopsWalks interrupt(ctx.walk.fetchState);
    QTimer interruptPoll;
    QObject::connect(&interruptPoll, &QTimer::timeout, &window, [&ctx, &window] {
        if (ctx.walk.fetchState.interrupted == 1) window.close();
    });
    interruptPoll.start(200);
    // The end of the user's session as the session manager announces it (on
    // Windows the only notice a window program gets of a logoff or shutdown):
    // the walks stop and the window closes, as on SIGTERM.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [&ctx, &window] {
        ctx.walk.fetchState.stopAsInterrupted();
        window.close();
    });
    const int exitCode = QApplication::exec();
    ctx.panel.shutDown();
    return exitCode;
}

void endProcess(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    sys::endProcessNow(exitCode);
}

}  // namespace shelfwatch::gui
