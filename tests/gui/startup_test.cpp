// Start-up: the first-argument rule, the unrecognised-argument message, task
// mode keeping the window hidden, and the end of the program when the main
// window closes while a worker still writes to it.
#include "gui/startup.h"

#include "config/ini_file.h"
#include "config/market_config.h"
#include "config/publisher_notice.h"
#include "gui/dialogs.h"
#include "gui/qt_text.h"
#include "task/task_config.h"
#include "text/gbk_text.h"

#include "gui_harness.h"
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

using shelfwatch::gui::StartDecision;
using shelfwatch::gui::StartMode;
using shelfwatch::testing::GuiHarness;
namespace dialogs = shelfwatch::gui::dialogs;
namespace gui = shelfwatch::gui;

class StartupTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { dialogs::resetScript(); }

    void firstArgumentRule_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("task");
        QTest::addColumn<QString>("reported");
        QTest::newRow("none") << QStringList{} << false << QString();
        QTest::newRow("task") << QStringList{"task"} << true << QString();
        QTest::newRow("task first of two") << QStringList{"task", "x"} << true << QString();
        QTest::newRow("upper case") << QStringList{"TASK"} << false << QStringLiteral("TASK");
        QTest::newRow("longer word") << QStringList{"tasks"} << false << QStringLiteral("tasks");
        QTest::newRow("task second") << QStringList{"go", "task"} << false << QStringLiteral("go");
        QTest::newRow("empty argument") << QStringList{""} << false << QString("");
        QTest::newRow("Chinese") << QStringList{QStringLiteral("任务")} << false << QStringLiteral("任务");
    }

    void firstArgumentRule() {
        QFETCH(QStringList, args);
        QFETCH(bool, task);
        QFETCH(QString, reported);
        std::vector<std::string> gbkArgs;
        for (const QString& arg : args) gbkArgs.push_back(shelfwatch::gui::toGbk(arg));
        const StartDecision decision = gui::decideStart(gbkArgs);
        QCOMPARE(decision.mode == StartMode::Task, task);
        const bool expectReport = !task && !args.isEmpty();
        QCOMPARE(decision.unknownArgument.has_value(), expectReport);
        if (expectReport) {
            QCOMPARE(shelfwatch::gui::fromGbk(*decision.unknownArgument), reported);
        }
    }

    void unrecognisedArgumentIsReportedThenWindowShown() {
        GuiHarness harness;
        StartDecision decision;
        decision.unknownArgument = shelfwatch::text::gbk("--看看");
        bool visibleWhileRunning = false;
        QTimer::singleShot(200, &harness.window, [&] {
            visibleWhileRunning = harness.window.isVisible();
            harness.window.close();
        });
        QCOMPARE(gui::runMainWindow(harness.context, decision), 0);
        QCOMPARE(dialogs::shownMessages(), QStringList{QStringLiteral("未知的启动参数：--看看")});
        QVERIFY(visibleWhileRunning);
        QVERIFY(harness.window.noticeTimer()->isActive());
        QCOMPARE(harness.window.noticeTimer()->interval(), 3600000);
        QCOMPARE(harness.cookies.localCookieText(), std::string());
    }

    void taskModeKeepsTheWindowHidden() {
        GuiHarness harness;
        StartDecision decision;
        decision.mode = StartMode::Task;
        QCOMPARE(gui::runMainWindow(harness.context, decision), 0);
        QVERIFY(!harness.window.isVisible());
        QVERIFY(!harness.window.testAttribute(Qt::WA_WState_ExplicitShowHide));
        QVERIFY(!harness.window.noticeTimer()->isActive());
        QVERIFY(dialogs::shownMessages().isEmpty());
    }

    void closingTheWindowEndsTheLoopWhileAWorkerWrites() {
        GuiHarness harness;
        std::atomic<bool> stop{false};
        std::atomic<int> writes{0};
        std::thread worker([&] {
            while (!stop.load()) {
                const int row = harness.table.appendRow();
                harness.table.setCell(row, shelfwatch::table::kTitle, "x");
                harness.panel.setProgress(std::to_string(row));
                ++writes;
            }
        });
        QTimer::singleShot(300, &harness.window, [&] { harness.window.close(); });
        QCOMPARE(gui::runMainWindow(harness.context, StartDecision{}), 0);
        QVERIFY(writes.load() > 0);
        // The worker's panel calls no longer wait for the ended loop.
        const int before = writes.load();
        QTRY_VERIFY(writes.load() > before + 10);
        stop = true;
        worker.join();
    }

    // The real program: a scheduled task run where no display exists.
    void taskModeWithoutDisplayRunsHeadless() {
        QTemporaryDir dataDir;
        QVERIFY(dataDir.isValid());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SHELFWATCH_BIN_DIR "/shelfwatch"),
                      {QStringLiteral("--data-dir"), dataDir.path(), QStringLiteral("task")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // The real program in a new data folder, where a display exists: a task run
    // shows no window (no welcome, no message box waiting for a click), says
    // what went wrong on standard error and in run.log, records no first start
    // and ends by itself.
    void taskModeWithADisplayShowsNoWindow() {
        QTemporaryDir dataDir;
        QVERIFY(dataDir.isValid());
        const std::filesystem::path dir(dataDir.path().toStdU16String());
        shelfwatch::config::MarketConfig market;
        // Nothing listens there: no list page can be had.
        for (std::string* host : {&market.homeHost, &market.searchHost, &market.listHost, &market.itemHost})
            *host = "127.0.0.1:1";
        QVERIFY(market.save(dir));
        const std::filesystem::path tasks = shelfwatch::task::taskFilePath(dir);
        QVERIFY(shelfwatch::config::iniWrite(tasks, "1", "option", "keyword"));
        QVERIFY(shelfwatch::config::iniWrite(tasks, "1", "word", shelfwatch::text::gbk("连衣裙")));
        QVERIFY(shelfwatch::config::iniWrite(tasks, "1", "ys", "1"));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));  // a display
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SHELFWATCH_BIN_DIR "/shelfwatch"),
                      {QStringLiteral("--data-dir"), dataDir.path(), QStringLiteral("task")});
        const bool ended = process.waitForFinished(60000);
        if (!ended) process.kill();
        QVERIFY2(ended, "the task run waited for a click");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("未能获取任何列表页")), qPrintable(err));
        QVERIFY2(shelfwatch::config::takeFirstRun(dir), "the task run recorded the first start");
    }

    // The real program answers --help and --version on standard output, with
    // no display and no window, and ends with 0.
    void helpAndVersionNeedNoDisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("start");
        const QString usage =
            QStringLiteral("Finds when Taobao and Tmall listings start and end, in a window.\n");
        const QString version = QStringLiteral("shelfwatch " SHELFWATCH_VERSION "\n");
        QTest::newRow("--version") << QStringList{"--version"} << version;
        QTest::newRow("--help") << QStringList{"--help"} << usage;
        QTest::newRow("-h") << QStringList{"-h"} << usage;
        QTest::newRow("after the data folder")
            << QStringList{"--data-dir", "/nonexistent", "--version"} << version;
        QTest::newRow("after task") << QStringList{"task", "--help"} << usage;
    }

    void helpAndVersionNeedNoDisplay() {
        QFETCH(QStringList, args);
        QFETCH(QString, start);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SHELFWATCH_BIN_DIR "/shelfwatch"), args);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.startsWith(start), qPrintable(out));
        if (start.startsWith(QStringLiteral("Finds"))) {
            QVERIFY(out.contains(QStringLiteral("--data-dir DIR")));
            QVERIFY(out.contains(QStringLiteral("--now")));
            QVERIFY(out.contains(QStringLiteral("task")));
        }
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    }

    // Qt's own dialogs and buttons speak Chinese when the toolkit's
    // translations are installed (last: the translator stays installed).
    // The locale is Chinese whatever the system's is: the file dialogs' dates
    // and the toolkit's own names follow it.
    // The toolkit's own save and open dialogs show their files' dates
    // through the program's locale.
    void fileDialogsDateInTheProgramsLocale() {
        QTemporaryDir folder;
        QStringList seen;
        QElapsedTimer waited;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr && waited.elapsed() < 20000) return;
            poll.stop();
            if (dialog == nullptr) return;
            const bool dated = dynamic_cast<gui::dialogs::LocaleDatesModel*>(dialog->proxyModel()) != nullptr;
            seen << (dated ? QStringLiteral("dated") : QStringLiteral("system"));
            dialog->reject();
        });
        gui::dialogs::setScripted(false);
        const auto scripted = qScopeGuard([] { gui::dialogs::setScripted(true); });
        for (const bool save : {true, false}) {
            waited.start();
            poll.start();
            const QString filter = QStringLiteral("excel文件(*.xlsx)");
            const QString chosen =
                save ? gui::dialogs::saveFileName(nullptr, QStringLiteral("导出"), folder.path(), filter)
                     : gui::dialogs::openFileName(nullptr, QStringLiteral("导入"), folder.path(), filter);
            QVERIFY(chosen.isEmpty());
        }
        QCOMPARE(seen, (QStringList{QStringLiteral("dated"), QStringLiteral("dated")}));
    }

    // A file dialog the caller gives no folder opens in the user's documents,
    // never in the current folder (an installed program's own, which a standard
    // user cannot write on Windows), then where the last file was chosen; the
    // chosen name comes back with the system's separators.
    void fileDialogsStartInDocumentsThenTheLastFolder() {
        QTemporaryDir folder;
        const QString chosenName = QDir(folder.path()).filePath(QStringLiteral("导出.xlsx"));
        QStringList opened;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            poll.stop();
            opened << QDir::cleanPath(dialog->directory().absolutePath());
            if (opened.size() == 1) {
                // The name typed in full, then closed as accepted at once, not
                // through the dialog's own checks (they wait for its folder to load).
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (name != nullptr) name->setText(chosenName);
                dialog->QDialog::accept();
            } else {
                dialog->reject();
            }
        });
        gui::dialogs::setScripted(false);
        const auto scripted = qScopeGuard([] { gui::dialogs::setScripted(true); });
        const QString filter = QStringLiteral("excel文件(*.xlsx)");
        poll.start();
        const QString chosen = gui::dialogs::saveFileName(nullptr, QStringLiteral("导出"), QString(), filter);
        QCOMPARE(chosen, QDir::toNativeSeparators(chosenName));
        poll.start();
        QVERIFY(gui::dialogs::openFileName(nullptr, QStringLiteral("导入"), QString(), filter).isEmpty());
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QDir(documents).exists()) documents = QDir::homePath();
        QCOMPARE(opened, (QStringList{QDir::cleanPath(documents), QDir::cleanPath(folder.path())}));
    }

    void toolkitTextsInChinese() {
        QLocale::setDefault(QLocale::c());
        const bool translated = gui::useChineseLocale();
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
        QCOMPARE(QLocale().monthName(12, QLocale::ShortFormat), QStringLiteral("12月"));
        QVERIFY2(
            QLocale().toString(QDate(2026, 12, 13), QLocale::ShortFormat).startsWith(QStringLiteral("2026")),
            qPrintable(QLocale().toString(QDate(2026, 12, 13), QLocale::ShortFormat)));
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
            QSKIP("qtbase_zh_CN.qm not installed");
        QVERIFY(translated);
        // The file dialog's type column: a text the toolkit's catalog lacks.
        QTemporaryDir folderDir;
        QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(folderDir.path())), QStringLiteral("文件夹"));
        {
            QFileSystemModel files;
            const QModelIndex root = files.setRootPath(folderDir.path());
            QFile(folderDir.path() + QStringLiteral("/a.txt")).open(QIODevice::WriteOnly);
            QTRY_COMPARE(files.rowCount(root), 1);
            // The toolkit's model dates by the system's locale; the dialogs show it through this.
            gui::dialogs::LocaleDatesModel shown;
            shown.setSourceModel(&files);
            const QModelIndex date = shown.mapFromSource(files.index(0, 3, root));
            const QDateTime changed = files.lastModified(files.index(0, 3, root));
            QCOMPARE(date.data().toString(),
                     QLocale(QStringLiteral("zh_CN")).toString(changed, QLocale::ShortFormat));
            QVERIFY2(date.data().toString().startsWith(QString::number(changed.date().year())),
                     qPrintable(date.data().toString()));
        }
        QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("打开"));
        QCOMPARE(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }
};

SHELFWATCH_GUI_TEST_MAIN(StartupTest)
#include "startup_test.moc"
