// Every window's texts are whole: at its designed size and at its minimum
// size, each visible label, button, check box, group box title and drop-down
// text is measured against the rectangle it is drawn in, a text control laid
// over another covers it whole or not at all, and the task grid's cells hold
// their texts. Measured with the toolkit's own layout of the text, so a
// fallback face (the Chinese one under a Latin default) counts with its own
// line height.
#include "gui/analysis_window.h"
#include "gui/category_window.h"
#include "gui/dialogs.h"
#include "gui/history_view.h"
#include "gui/preview_window.h"
#include "gui/task_editor.h"
#include "gui/text_window.h"
#include "gui/welcome_window.h"
#include "task/task_config.h"
#include "text/gbk_text.h"

#include "gui_harness.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <filesystem>
#include <typeinfo>

using namespace shelfwatch;
using testing::GuiHarness;

namespace {

QString nameOf(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Where a plain label's text lands, in the label's coordinates: drawn as the
// label draws it (the style's item text in the contents rectangle, with its
// alignment and wrapping) on a canvas larger than the label, so that what the
// label would cut off shows outside it. Faint edge pixels of smoothing do not
// count. Empty when nothing is drawn.
QRect inkRect(const QLabel* label) {
    constexpr int kPad = 64;
    const QRect inside = label->contentsRect();
    QImage canvas(label->width() + 2 * kPad, label->height() + 2 * kPad, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setFont(label->font());
        int flags = static_cast<int>(QStyle::visualAlignment(label->layoutDirection(), label->alignment()));
        if (label->wordWrap()) flags |= Qt::TextWordWrap;
        // Drawn unclipped: what the label would cut off lands outside it.
        flags |= Qt::TextDontClip;
        label->style()->drawItemText(&painter, inside.translated(kPad, kPad), flags, label->palette(), true,
                                     label->text(), QPalette::WindowText);
    }
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(line[x]) > 96) ink |= QRect(x - kPad, y - kPad, 1, 1);
        }
    }
    return ink;
}

// A label that draws its text itself (the status label's close lines) says
// how tall its text is; a plain one is measured by its ink.
bool drawsItself(const QLabel* label) { return typeid(*label) != typeid(QLabel); }

// The controls of `window` whose text does not fit, each with what it needs.
QStringList cutTexts(QWidget* window) {
    QStringList cut;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window)) continue;
        const QFontMetrics metrics = widget->fontMetrics();
        const QString name = nameOf(widget);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
            if (drawsItself(label)) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height())
                    cut << QStringLiteral("%1 needs %2 in %3").arg(name).arg(needed).arg(label->height());
                continue;
            }
            const QRect ink = inkRect(label);
            if (!label->rect().contains(ink)) {
                cut << QStringLiteral("%1 draws %2,%3 %4x%5 in %6x%7")
                           .arg(name)
                           .arg(ink.x())
                           .arg(ink.y())
                           .arg(ink.width())
                           .arg(ink.height())
                           .arg(label->width())
                           .arg(label->height());
            }
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            if (check->sizeHint().width() > check->width()) cut << name;
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (button->text().isEmpty()) continue;
            QStyleOptionButton option;
            option.initFrom(button);
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QRect text =
                metrics.boundingRect(contents, Qt::AlignCenter | Qt::TextShowMnemonic, button->text());
            if (metrics.horizontalAdvance(button->text()) > contents.width() ||
                text.height() > button->height())
                cut << name;
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            if (box->title().isEmpty()) continue;
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            const QRect title =
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            if (metrics.horizontalAdvance(box->title()) > title.width() || !box->rect().contains(title))
                cut << name;
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            if (combo->minimumSizeHint().width() > combo->width() + 2) cut << name;
        }
    }
    return cut;
}

bool showsText(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return !label->text().isEmpty();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return !button->text().isEmpty();
    return false;
}

// What of a text control must stay clear of the others: a label's ink, a
// button's whole face; in `window`'s coordinates.
QRect textArea(QWidget* widget, QWidget* window) {
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    auto* label = qobject_cast<QLabel*>(widget);
    if (label == nullptr || drawsItself(label)) return {at, widget->size()};
    return inkRect(label).translated(at);
}

// Text controls whose text runs into another one, unless one lies wholly over
// the other (a label covering a disabled button while it loads).
QStringList overlappingTexts(QWidget* window) {
    QList<QWidget*> texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->isVisibleTo(window) && showsText(widget)) texts << widget;
    }
    QStringList overlapping;
    for (int i = 0; i < texts.size(); ++i) {
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRect a(texts[i]->mapTo(window, QPoint(0, 0)), texts[i]->size());
            const QRect b(texts[j]->mapTo(window, QPoint(0, 0)), texts[j]->size());
            if (a.contains(b) || b.contains(a)) continue;
            if (!textArea(texts[i], window).intersects(textArea(texts[j], window))) continue;
            overlapping << nameOf(texts[i]) + QStringLiteral(" / ") + nameOf(texts[j]);
        }
    }
    return overlapping;
}

void checkAt(QWidget* window, const QSize& size, const char* what) {
    window->resize(size);
    QCoreApplication::processEvents();
    const QString where =
        QString::fromLatin1(what) + QStringLiteral(" at %1x%2: ").arg(window->width()).arg(window->height());
    const QStringList cut = cutTexts(window);
    QVERIFY2(cut.isEmpty(), qPrintable(where + cut.join(QStringLiteral("; "))));
    const QStringList overlapping = overlappingTexts(window);
    QVERIFY2(overlapping.isEmpty(), qPrintable(where + overlapping.join(QStringLiteral("; "))));
}

// At the size the window opens with and at the smallest it can be made.
void checkDesignedAndMinimum(QWidget* window, const char* what) {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QSize designed = window->size();
    checkAt(window, designed, what);
    if (QTest::currentTestFailed()) return;
    const QSize smallest =
        window->minimumSize().isEmpty() ? window->minimumSizeHint() : window->minimumSize();
    checkAt(window, smallest.expandedTo(QSize(1, 1)), what);
    window->resize(designed);
}

}  // namespace

class ReadableTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { gui::dialogs::resetScript(); }

    void mainWindow() {
        GuiHarness h(gui::MainWindow::Options{false});
        checkDesignedAndMinimum(&h.window, "main window");
        if (QTest::currentTestFailed()) return;
        // The collection box over the table, with its two lines.
        h.window.setCollectProgressVisible(true);
        h.window.setCollectProgressLines(text::gbk("提取图片中。。"), text::gbk("保存于软件collect目录"));
        checkAt(&h.window, h.window.size(), "main window collecting");
    }

    void categoryWindow_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("query") << static_cast<int>(gui::CategoryWindow::Mode::Query);
        QTest::newRow("keyword query") << static_cast<int>(gui::CategoryWindow::Mode::KeywordQuery);
        QTest::newRow("pick for task") << static_cast<int>(gui::CategoryWindow::Mode::PickForTask);
    }

    void categoryWindow() {
        QFETCH(int, mode);
        GuiHarness h(gui::MainWindow::Options{false});
        gui::CategoryWindow window(static_cast<gui::CategoryWindow::Mode>(mode), h.context.walk);
        QCOMPARE(window.windowTitle(), QStringLiteral("选择分类"));
        checkDesignedAndMinimum(&window, "category window");
        if (QTest::currentTestFailed()) return;
        // While a level loads: the loading text over the disabled button, the count line readable.
        QTRY_VERIFY(window.firstLevelLoaded());
        for (const char* loading :
             {"正在获取主类目请稍后。。", "正在获取子类目请稍后。。", "正在获取类目信息。。"}) {
            window.statusLabel()->setText(QString::fromUtf8(loading));
            window.statusLabel()->show();
            window.statusLabel()->raise();
            checkAt(&window, window.size(), loading);
            if (QTest::currentTestFailed()) return;
            const QRect button(window.startButton()->mapTo(&window, QPoint(0, 0)),
                               window.startButton()->size());
            QVERIFY(window.statusLabel()->geometry().contains(button));
        }
    }

    void taskEditor() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "task_cfg.ini";
        std::vector<task::TaskRow> rows(3);
        rows[0].cell(task::kKindColumn) = task::kindCaptions()[0];
        rows[0].cell(task::kKeywordColumn) = text::gbk("连衣裙 夏 新款");
        rows[0].cell(task::kPagesColumn) = "3";
        rows[1].cell(task::kKindColumn) = task::kindCaptions()[2];
        rows[1].cell(task::kCategoryColumn) = text::gbk("数码家电 || 50008090");
        rows[1].cell(task::kPagesColumn) = "2";
        rows[2].cell(task::kKindColumn) = task::kindCaptions()[1];
        rows[2].cell(task::kStoreColumn) = text::gbk("小美的数码旗舰店");
        rows[2].cell(task::kPagesColumn) = "1";
        QVERIFY(task::saveTaskRows(file, rows));
        gui::TaskEditor editor(file, {});
        QCOMPARE(editor.windowTitle(), QStringLiteral("任务模式设定"));
        checkDesignedAndMinimum(&editor, "task editor");
        if (QTest::currentTestFailed()) return;
        // Each grid cell holds its whole text (the category label above all).
        QTableWidget* grid = editor.grid();
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QTableWidgetItem* item = grid->item(r, c);
                if (item == nullptr || item->text().isEmpty()) continue;
                const int needed = QFontMetrics(item->font()).horizontalAdvance(item->text()) + margin;
                QVERIFY2(needed <= grid->columnWidth(c), qPrintable(item->text()));
            }
        }
    }

    void welcomeWindow() {
        gui::WelcomeWindow window(QUrl(QStringLiteral("about:blank")), nullptr, false);
        checkDesignedAndMinimum(&window, "welcome window");
    }

    void analysisWindowWithItsHistory() {
        GuiHarness h(gui::MainWindow::Options{false});
        gui::AnalysisWindow window(h.table, h.clock);
        window.addChangesTab(new gui::HistoryView(h.context.walk, nullptr));
        checkDesignedAndMinimum(&window, "analysis window");
    }

    void textAndPreviewWindows() {
        GuiHarness h(gui::MainWindow::Options{false});
        gui::TextWindow text(nullptr);
        text.setContent(text::gbk("标题 ： 一个宝贝\r\n上架时间：2026年12月12日15时44分1秒"));
        checkDesignedAndMinimum(&text, "text window");
        if (QTest::currentTestFailed()) return;
        gui::PreviewWindow preview(h.fetcher);
        checkDesignedAndMinimum(&preview, "preview window");
    }

    // A short message ("已完成。") leaves the window manager room for the
    // title "信息：" beside its buttons: the box is never narrower than the
    // title plus what a title bar's icon and three buttons take.
    void shortMessageKeepsItsTitleWhole() {
        std::unique_ptr<QMessageBox> box(gui::dialogs::createMessageBox(nullptr, QStringLiteral("已完成。")));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(box->windowTitle(), QStringLiteral("信息："));
        const int title = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
        const int titleBarControls = 4 * 24;
        QVERIFY2(box->width() >= title + titleBarControls + 40, qPrintable(QString::number(box->width())));
        const QStringList cut = cutTexts(box.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
};

SHELFWATCH_GUI_TEST_MAIN(ReadableTest)
#include "readable_test.moc"
