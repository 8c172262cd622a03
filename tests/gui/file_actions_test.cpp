// What the window does with files as a user meets it: the export never replaces
// a file nobody was asked about, the file dialogs show their columns whole, and
// a collection says how it ended.
#include "collect/item_collector.h"
#include "gui/dialogs.h"
#include "gui/handlers/handlers.h"
#include "gui/qt_text.h"
#include "gui/result_table_model.h"
#include "table/result_table.h"
#include "text/gbk_text.h"

#include "catalogue.h"
#include "gui_harness.h"
#include "item_pages.h"
#include "support/simulated_market.h"
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QTreeView>

#include <memory>

namespace shelfwatch {
namespace {

QByteArray contents(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void writeFile(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

// A main window over a program whose own client talks to the simulator.
struct SimHarness {
    explicit SimHarness(const testing::SimulatedMarket& simulated)
        : program(
              testing::appOptionsFor(simulated, sim::catalogueFor(simulated.server.seed()).referenceNow())),
          window(table, gui::MainWindow::Options{false}),
          panel(window),
          binding(program, panel),
          context{binding.context(), window, panel} {
        window.attach(&context);
    }
    ~SimHarness() {
        panel.shutDown();
        // The collection's workers are joined when they go and report to the
        // panel, which is destroyed before the window: they go first.
        delete window.findChild<QObject*>(QStringLiteral("collectWorkers"));
    }

    app::App program;
    table::ResultTable& table = program.table();
    gui::MainWindow window;
    gui::QtMainPanel panel;
    app::PanelBinding binding;
    gui::GuiContext context;
};

}  // namespace

class FileActionsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { gui::dialogs::resetScript(); }

    // "a.xls" typed in the dialog is written as "a.xlsx": an existing a.xlsx,
    // which the dialog never asked about, is replaced only after a question.
    void exportAsksBeforeReplacingAFileUnderTheChangedName() {
        testing::GuiHarness h;
        table::ItemRecord row;
        row.url = "https://item.taobao.com/item.htm?id=1";
        row.title = text::gbk("宝贝");
        h.table.appendRecord(row);
        QTemporaryDir dir;
        const QString typed = dir.filePath(QStringLiteral("a.xls"));
        const QString written = dir.filePath(QStringLiteral("a.xlsx"));
        writeFile(written, "the user's own workbook");

        gui::dialogs::setNextFileName(typed);
        gui::dialogs::setNextAnswer(gui::dialogs::Answer::No);
        gui::handlers::onExportClicked(h.context);
        QCOMPARE(gui::dialogs::shownQuestions(), QStringList{gui::dialogs::overwriteQuestion(written)});
        QCOMPARE(contents(written), QByteArray("the user's own workbook"));
        QVERIFY(!QFile::exists(typed));

        gui::dialogs::setNextFileName(typed);
        gui::dialogs::setNextAnswer(gui::dialogs::Answer::Yes);
        gui::handlers::onExportClicked(h.context);
        QVERIFY(contents(written).startsWith("PK"));  // the workbook, replacing it

        // A name the dialog itself asked about, or a new one, is not asked again.
        gui::dialogs::resetScript();
        gui::dialogs::setNextFileName(written);
        gui::handlers::onExportClicked(h.context);
        gui::dialogs::setNextFileName(dir.filePath(QStringLiteral("b.xls")));
        gui::handlers::onExportClicked(h.context);
        QVERIFY(gui::dialogs::shownQuestions().isEmpty());
        QVERIFY(contents(dir.filePath(QStringLiteral("b.xlsx"))).startsWith("PK"));
    }

    // The toolkit's file dialog opens at a size where the size, type and date
    // of a file read whole beside its name.
    void fileDialogColumnsReadWhole() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("2026年12月 连衣裙 报表.xlsx")), QByteArray(300000, 'x'));
        for (const bool save : {true, false}) {
            std::unique_ptr<QFileDialog> dialog(gui::dialogs::createFileDialog(
                nullptr, QStringLiteral("导出"), dir.path(), QStringLiteral("excel文件(*.xlsx)"), save));
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(tree != nullptr);
            QVERIFY(tree->isVisible());
            QTRY_VERIFY(tree->model()->rowCount(tree->rootIndex()) > 0);
            QHeaderView* header = tree->header();
            const QAbstractItemView* view = tree;  // where the size hint is public
            for (int column = 1; column < 4; ++column) {
                QTRY_VERIFY2(header->sectionSize(column) >= view->sizeHintForColumn(column),
                             qPrintable(QStringLiteral("column %1: %2 < %3")
                                            .arg(column)
                                            .arg(header->sectionSize(column))
                                            .arg(view->sizeHintForColumn(column))));
            }
            QVERIFY2(
                header->length() <= tree->viewport()->width(),
                qPrintable(QStringLiteral("%1 > %2").arg(header->length()).arg(tree->viewport()->width())));
            QVERIFY(header->sectionSize(0) >= view->sizeHintForColumn(0));
        }
    }

    // The collection box goes when a collection ends; a message then says
    // where it was saved, or why nothing was.
    void collectionSaysHowItEnded() {
        testing::SimulatedMarket market;
        QVERIFY(market.start());
        SimHarness h(market);
        const sim::Catalogue& catalogue = sim::catalogueFor(market.server.seed());
        auto addRow = [&](std::int64_t id, bool detailsRead) {
            const sim::CatalogueItem* item = catalogue.find(id);
            table::ItemRecord record;
            record.title = item->title;
            record.url = sim::itemUrl(market.server.host(), id);
            if (detailsRead) record.isMall = item->isMall() ? text::gbk("真") : text::gbk("假");
            return h.table.appendRecord(record);
        };
        // As the user does: the row picked in the view once the view shows it.
        auto select = [&h](int row) {
            h.window.tableModel()->applyChanges();
            QTableView* view = h.window.tableView();
            QCOMPARE(view->model()->rowCount(), row + 1);
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QCOMPARE(h.table.selectedRow(), row);
        };
        struct Case {
            const char* name;
            std::int64_t id;
            bool detailsRead;
            QString said;
        };
        const Case cases[] = {
            {"saved", sim::fixture::kWorkedExample, true, QStringLiteral("采集完成，保存于：\n")},
            {"no description", sim::fixture::kMissingMarkers, true,
             QStringLiteral("采集失败：商品页面没有商品描述。")},
            {"details not read", sim::fixture::kWorkedExample, false,
             QStringLiteral("采集失败：这一行的商品详情还没有获取")},
        };
        for (const Case& c : cases) {
            gui::dialogs::resetScript();
            h.table.clear();
            select(addRow(c.id, c.detailsRead));
            gui::handlers::onCollectItem(h.context);
            QTRY_VERIFY_WITH_TIMEOUT(!gui::dialogs::shownMessages().isEmpty(), 10000);
            const QString said = gui::dialogs::shownMessages().value(0);
            QVERIFY2(said.startsWith(c.said), qPrintable(QString::fromLatin1(c.name) + ": " + said));
            QVERIFY(!h.window.collectProgressBox()->isVisible());
        }
        const QString saved = QString::fromStdU16String((market.dataDir / "collect").u16string());
        gui::dialogs::resetScript();
        h.table.clear();
        select(addRow(sim::fixture::kWorkedExample, true));
        gui::handlers::onCollectItem(h.context);
        QTRY_VERIFY_WITH_TIMEOUT(!gui::dialogs::shownMessages().isEmpty(), 10000);
        QVERIFY2(gui::dialogs::shownMessages().value(0).contains(saved),
                 qPrintable(gui::dialogs::shownMessages().value(0)));
    }
};

}  // namespace shelfwatch

SHELFWATCH_GUI_TEST_MAIN(shelfwatch::FileActionsTest)
#include "file_actions_test.moc"
