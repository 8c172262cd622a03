#include "gui/main_window.h"

#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/placed_widgets.h"
#include "gui/qt_text.h"
#include "gui/result_table_model.h"
#include "gui/views/page_view.h"
#include "table/cell_order.h"
#include "text/gbk_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace shelfwatch::gui {
namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* label = place(new QLabel(text, parent), name, x, y, w, h);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* button = place(new QPushButton(text, parent), name, x, y, w, h);
    button->setAutoDefault(false);
    return button;
}

// Shows a cell's whole text as a tooltip when the view cuts it (elides it);
// otherwise the model's own tooltip, if any, as usual.
class CutTextTipDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event && event->type() == QEvent::ToolTip && index.isValid()) {
            QStyleOptionViewItem item = option;
            initStyleOption(&item, index);
            if (isCut(item)) {
                // A marked row's own tooltip (what could not be read) follows the text.
                const QString modelTip = index.data(Qt::ToolTipRole).toString();
                QString tip = item.text;
                if (modelTip.startsWith(item.text)) {
                    tip = modelTip;
                } else if (!modelTip.isEmpty()) {
                    tip += QStringLiteral("\n") + modelTip;
                }
                QToolTip::showText(event->globalPos(), tip, view ? view->viewport() : nullptr, option.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

  private:
    // The same room the style gives the text when it draws (and elides) it.
    static bool isCut(const QStyleOptionViewItem& item) {
        if (item.text.isEmpty()) return false;
        const QWidget* widget = item.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        return item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin;
    }
};

// A word-wrapped label whose lines stand closer than the font's own line
// spacing. The status label holds three lines in the designed 40 pixels; the
// Chinese face's spacing (almost one and a half times its size) cut the third
// one off. Lines here are the character size plus two pixels apart, which
// Chinese characters (drawn within their em square) take without touching.
class CompactLinesLabel final : public QLabel {
  public:
    using QLabel::QLabel;

    int lineStep() const { return QFontInfo(font()).pixelSize() + 2; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        QTextLayout layout;
        return lineCount(layout, width) * lineStep();
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        QTextLayout layout;
        const int lines = lineCount(layout, contentsRect().width());
        const int pixels = QFontInfo(font()).pixelSize();
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = layout.lineAt(i);
            // The characters' tops one pixel below each step's top.
            const qreal inkTop = line.ascent() - std::ceil(pixels * 0.92);
            line.draw(&painter, QPointF(contentsRect().left(),
                                        contentsRect().top() + i * lineStep() + 1 - inkTop - line.y()));
        }
    }

  private:
    int lineCount(QTextLayout& layout, int width) const {
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout.setText(shown);
        layout.setFont(font());
        QTextOption option(alignment());
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++lines;
        }
        layout.endLayout();
        return lines;
    }
};

// Calls `onDoubleClick` for every double-click on the table's viewport, on a
// row or on the empty area below the rows alike (the view's own signal knows
// only the former); the event goes on to the view as usual.
class DoubleClickWatcher final : public QObject {
  public:
    DoubleClickWatcher(QObject* parent, std::function<void()> onDoubleClick)
        : QObject(parent), m_onDoubleClick(std::move(onDoubleClick)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) m_onDoubleClick();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> m_onDoubleClick;
};

// Label text baselines sit this far below the designed label tops, as in the
// original dialog units, so labels line up with the edit boxes beside them.
constexpr int kLabelNudge = 2;

}  // namespace

MainWindow::MainWindow(table::ResultTable& table, Options options, QWidget* parent)
    : QWidget(parent), m_table(table), m_options(options) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Shelfwatch V" SHELFWATCH_VERSION));
    QFont windowFont = font();
    windowFont.setPixelSize(kDesignFontPixels);
    setFont(windowFont);

    m_menuPopup = [](QMenu& menu, const QPoint& globalPos) { menu.exec(globalPos); };

    buildTable();
    buildPanel();

    m_collectBox = place(new QGroupBox(QStringLiteral("商品数据采集进度"), this), "collectProgressGroupBox",
                         192, 224, 256, 66);
    m_collectLine1 = makeLabel(m_collectBox, "collectLine1Label", QString(), 8, 15, 240, 20);
    m_collectLine2 = makeLabel(m_collectBox, "collectLine2Label", QString(), 8, 39, 240, 20);
    // It lies over the table: painted in the window's own colour, with a
    // framed edge, so the rows below do not show through its labels.
    m_collectBox->setAutoFillBackground(true);
    m_collectBox->setBackgroundRole(QPalette::Window);
    m_collectBox->setFlat(false);
    m_collectBox->hide();

    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setObjectName(QStringLiteral("noticeTimer"));

    setMinimumSize(kMinimumClientWidth, kMinimumClientHeight);
    move(kDesignedLeft, kDesignedTop);
    resize(kDesignedClientWidth, kDesignedClientHeight);
    relayout(kDesignedClientWidth, kDesignedClientHeight);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildTable() {
    m_model = new ResultTableModel(m_table, this);
    m_sortModel = new ResultSortModel(*m_model, this);
    m_tableView = place(new QTableView(this), "resultTableView", 0, 0, 568, 568);
    m_tableView->setModel(m_sortModel);
    m_tableView->setItemDelegate(new CutTextTipDelegate(m_tableView));
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setShowGrid(false);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->setWordWrap(false);
    m_tableView->setTextElideMode(Qt::ElideRight);
    m_tableView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tableView->verticalHeader()->hide();
    m_tableView->installEventFilter(this);
    // The designed column widths hold the longest date-time text ("2014年7月25日
    // 15时30分20秒") only with narrow digits; the CJK face's own digits are, at
    // one pixel below the window's size.
    QFont tableFont(QStringLiteral("Noto Sans CJK SC"));
    tableFont.setPixelSize(kDesignFontPixels - 1);
    m_tableView->setFont(tableFont);
    // Fixed row heights keep a 100 000-row table as cheap as a short one.
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableView->verticalHeader()->setDefaultSectionSize(m_tableView->fontMetrics().height() + 2);
    QHeaderView* header = m_tableView->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A maximised window has no dead band right of the last column.
    header->setStretchLastSection(true);
    for (int c = 0; c < table::kColumnCount; ++c) {
        m_tableView->setColumnWidth(c, table::columnWidth(c));
    }
    // The table's own order until a header is clicked; a third click on the
    // same header goes back to it.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorClearable(true);
    header->setSortIndicatorShown(true);
    m_tableView->setSortingEnabled(true);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int) { onColumnResized(column); });

    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(kFitColumnsDelayMs);
    connect(m_fitTimer, &QTimer::timeout, this, &MainWindow::fitColumnsToContents);
    auto fitSoon = [this] { m_fitTimer->start(); };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, fitSoon);
    connect(m_model, &QAbstractItemModel::dataChanged, this, fitSoon);

    m_tableMenu = new QMenu(this);
    m_tableMenu->setObjectName(QStringLiteral("tableContextMenu"));
    QAction* openUrl = m_tableMenu->addAction(QStringLiteral("打开网址"));
    openUrl->setObjectName(QStringLiteral("openUrlAction"));
    m_tableMenu->addSeparator();
    QAction* copyRow = m_tableMenu->addAction(QStringLiteral("复制此行"));
    copyRow->setObjectName(QStringLiteral("copyRowAction"));
    m_tableMenu->addSeparator();
    QAction* collect = m_tableMenu->addAction(QStringLiteral("采集商品数据"));
    collect->setObjectName(QStringLiteral("collectItemAction"));

    connect(m_tableView, &QWidget::customContextMenuRequested, this, &MainWindow::onTableContextMenu);
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::syncSelectedRow);
    connect(m_tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::syncSelectedRow);
    // A reset drops the selection without a selectionChanged signal.
    connect(m_model, &ResultTableModel::tableReset, this, &MainWindow::syncSelectedRow);
    connect(m_model, &QAbstractItemModel::modelReset, this, &MainWindow::syncSelectedRow);
}

void MainWindow::buildPanel() {
    m_panel = place(new QGroupBox(this), "controlPanelGroupBox", 582, -3, 190, 605);
    QWidget* p = m_panel;

    makeLabel(p, "keywordLabel", QStringLiteral("关键词"), 5, 12 + kLabelNudge, 50, 24);
    m_keywordEdit = place(new QLineEdit(p), "keywordLineEdit", 45, 13, 136, 21);

    // The page-count box sits inside the spaces of its caption, which only works
    // with half-width spaces as in the classic system font: a monospaced face
    // gives them that width.
    QLabel* pageCountLabel =
        makeLabel(p, "pageCountLabel", QStringLiteral("获取前        页"), 5, 38 + kLabelNudge, 125, 24);
    QFont monoFont(QStringLiteral("Noto Sans Mono CJK SC"));
    monoFont.setStyleHint(QFont::TypeWriter);
    monoFont.setPixelSize(kDesignFontPixels);
    pageCountLabel->setFont(monoFont);
    m_pageCountEdit = place(new QLineEdit(p), "pageCountLineEdit", 45, 40, 37, 21);
    // The caption needs more than the designed 73 pixels at any readable size:
    // the box reaches to the panel's edge, in a narrower face, clear of "页".
    m_localCookieCheck =
        place(new QCheckBox(QStringLiteral("启动本地cookie"), p), "localCookieCheckBox", 102, 39, 86, 24);
    // Where that face is missing (Windows has none) and the style's box is
    // larger, the caption takes the largest size, down to 9 pixels, that fits.
    QFont cookieFont(QStringLiteral("DejaVu Sans Condensed"));
    m_localCookieCheck->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }"));
    for (int pixels = kDesignFontPixels - 2; pixels >= 9; --pixels) {
        cookieFont.setPixelSize(pixels);
        m_localCookieCheck->setFont(cookieFont);
        if (m_localCookieCheck->sizeHint().width() <= m_localCookieCheck->width()) break;
    }

    makeLabel(p, "sortLabel", QStringLiteral("排序"), 5, 67 + kLabelNudge, 32, 16);
    m_sortCombo = place(new QComboBox(p), "sortComboBox", 45, 67, 54, 20);
    m_sortCombo->addItems({QStringLiteral("默认"), QStringLiteral("人气"), QStringLiteral("销量"),
                           QStringLiteral("信用"), QStringLiteral("时间"), QStringLiteral("价格")});
    m_directionCombo = place(new QComboBox(p), "directionComboBox", 106, 67, 79, 20);
    m_directionCombo->addItems({QStringLiteral("从高到低"), QStringLiteral("从低到高")});

    makeLabel(p, "regionLabel", QStringLiteral("地区"), 7, 91 + kLabelNudge, 50, 24);
    m_regionEdit = place(new QLineEdit(p), "regionLineEdit", 45, 92, 117, 21);
    m_regionHelpButton = makeButton(p, "regionHelpPushButton", QStringLiteral(".."), 166, 93, 20, 19);
    makeLabel(p, "regionHintLabel", QStringLiteral("输城市或省份名，以英文逗号分割"), 4, 115, 180, 16);

    m_searchButton = makeButton(p, "searchPushButton", QStringLiteral("查关键字"), 9, 140, 83, 25);
    m_storeButton = makeButton(p, "storePushButton", QStringLiteral("查询店铺"), 97, 140, 83, 25);
    m_singleItemButton =
        makeButton(p, "singleItemPushButton", QStringLiteral("查询单个商品"), 9, 168, 83, 25);
    m_categoryKeywordButton =
        makeButton(p, "categoryKeywordPushButton", QStringLiteral("查分类关键字"), 97, 169, 83, 25);
    m_categoryQueryButton =
        makeButton(p, "categoryQueryPushButton", QStringLiteral("查询分类"), 9, 197, 83, 25);
    m_listPageButton = makeButton(p, "listPagePushButton", QStringLiteral("按列表页查询"), 97, 197, 83, 25);
    m_refreshButton = makeButton(p, "refreshPushButton", QStringLiteral("刷新失败项目"), 9, 225, 83, 25);
    m_taskButton = makeButton(p, "taskPushButton", QStringLiteral("任务模式设定"), 97, 225, 83, 25);
    m_exportButton = makeButton(p, "exportPushButton", QStringLiteral("导 出"), 9, 255, 83, 25);
    m_analysisButton = makeButton(p, "analysisPushButton", QStringLiteral("报表分析"), 97, 255, 83, 25);

    m_statusLabel = place(new CompactLinesLabel(p), "statusLabel", 7, 283, 171, 40);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setWordWrap(true);
    // Three lines in 40 pixels, at one pixel below the window's size.
    QFont statusFont = font();
    statusFont.setPixelSize(kDesignFontPixels - 1);
    m_statusLabel->setFont(statusFont);
    setStatusText(text::gbk("准备就绪。\r\n请点击上方按钮执行操作\r\n查找地区功能暂只能搜关键字"));
    m_progressLabel = makeLabel(p, "progressLabel", QString(), 7, 323, 171, 15);
    setProgressText(text::gbk("用户交流群：见下方公告"));

    if (m_options.noticeBrowser) {
        m_noticeView = PageView::create(p);
        m_noticeBrowser = m_noticeView->widget();
    } else {
        auto* frame = new QFrame(p);
        frame->setFrameShape(QFrame::StyledPanel);
        m_noticeBrowser = frame;
    }
    place(m_noticeBrowser, "noticeWebEngineView", 1, 340, 188, 265);
}

void MainWindow::attach(GuiContext* context) {
    if (m_context) return;
    m_context = context;
    auto run = [this](void (*handler)(GuiContext&)) {
        return [this, handler] {
            if (m_context) handler(*m_context);
        };
    };
    connect(m_keywordEdit, &QLineEdit::returnPressed, this, run(&handlers::onKeywordReturnPressed));
    connect(m_searchButton, &QPushButton::clicked, this, run(&handlers::onKeywordSearchClicked));
    connect(m_regionHelpButton, &QPushButton::clicked, this, run(&handlers::onRegionHelpClicked));
    connect(m_storeButton, &QPushButton::clicked, this, run(&handlers::onStoreQueryClicked));
    connect(m_singleItemButton, &QPushButton::clicked, this, run(&handlers::onSingleItemClicked));
    connect(m_categoryKeywordButton, &QPushButton::clicked, this, run(&handlers::onCategoryKeywordClicked));
    connect(m_categoryQueryButton, &QPushButton::clicked, this, run(&handlers::onCategoryQueryClicked));
    connect(m_listPageButton, &QPushButton::clicked, this, run(&handlers::onListPageClicked));
    connect(m_refreshButton, &QPushButton::clicked, this, run(&handlers::onRefreshFailedClicked));
    connect(m_taskButton, &QPushButton::clicked, this, run(&handlers::onTaskEditorClicked));
    connect(m_exportButton, &QPushButton::clicked, this, run(&handlers::onExportClicked));
    connect(m_analysisButton, &QPushButton::clicked, this, run(&handlers::onAnalysisClicked));
    connect(m_localCookieCheck, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_context) handlers::onLocalCookieClicked(*m_context, checked);
    });
    connect(m_noticeTimer, &QTimer::timeout, this, run(&handlers::onNoticeTimer));
    if (m_noticeView) {
        connect(m_noticeView, &PageView::loadFinished, this, [this](bool ok) {
            if (m_context) handlers::onNoticeLoaded(*m_context, ok);
        });
    }

    const QList<QAction*> actions = m_tableMenu->actions();
    // Entries and separators in order: 打开网址, -, 复制此行, -, 采集商品数据.
    connect(actions.at(0), &QAction::triggered, this, run(&handlers::onOpenRowUrl));
    connect(actions.at(2), &QAction::triggered, this, run(&handlers::onCopyRow));
    connect(actions.at(4), &QAction::triggered, this, run(&handlers::onCollectItem));
    // The preview is of the selected row, wherever in the table the double-click lands.
    m_tableView->viewport()->installEventFilter(new DoubleClickWatcher(m_tableView, [this] {
        if (m_context) handlers::onTableDoubleClicked(*m_context, m_table.selectedRow());
    }));
}

void MainWindow::setStatusText(const std::string& gbk) {
    m_statusRaw = gbk;
    m_statusLabel->setText(fromGbkLines(gbk));
}

void MainWindow::setProgressText(const std::string& gbk) {
    m_progressRaw = gbk;
    m_progressLabel->setText(fromGbkLines(gbk));
}

void MainWindow::setFailureList(const std::string& gbk) {
    // What the latest walk could not read, over both lines that count it.
    const QString tip = fromGbkLines(gbk);
    m_statusLabel->setToolTip(tip);
    m_progressLabel->setToolTip(tip);
}

void MainWindow::setCollectProgressVisible(bool visible) {
    m_collectBox->setVisible(visible);
    if (visible) m_collectBox->raise();
}

void MainWindow::setCollectProgressLines(const std::string& line1, const std::string& line2) {
    m_collectLine1->setText(fromGbkLines(line1));
    m_collectLine2->setText(fromGbkLines(line2));
}

QWidget* MainWindow::control(panel::Control control) const {
    using panel::Control;
    switch (control) {
        case Control::KeywordEdit:
            return m_keywordEdit;
        case Control::PageCountEdit:
            return m_pageCountEdit;
        case Control::RegionEdit:
            return m_regionEdit;
        case Control::SortCombo:
            return m_sortCombo;
        case Control::DirectionCombo:
            return m_directionCombo;
        case Control::LocalCookieCheck:
            return m_localCookieCheck;
        case Control::SearchButton:
            return m_searchButton;
        case Control::StoreButton:
            return m_storeButton;
        case Control::SingleItemButton:
            return m_singleItemButton;
        case Control::CategoryKeywordButton:
            return m_categoryKeywordButton;
        case Control::CategoryQueryButton:
            return m_categoryQueryButton;
        case Control::ListPageButton:
            return m_listPageButton;
        case Control::RefreshButton:
            return m_refreshButton;
        case Control::TaskButton:
            return m_taskButton;
        case Control::ExportButton:
            return m_exportButton;
        case Control::AnalysisButton:
            return m_analysisButton;
        case Control::RegionHelpButton:
            return m_regionHelpButton;
        case Control::ResultTable:
            return m_tableView;
    }
    return nullptr;
}

void MainWindow::setMenuPopup(MenuPopup popup) { m_menuPopup = std::move(popup); }

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout(event->size().width(), event->size().height());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted()) return;
    // Still on screen here: the layout the user leaves is the one kept.
    if (m_context && isVisible()) handlers::onMainWindowClosing(*m_context);
    emit closed();
}

void MainWindow::applyLayout(const config::MainWindowLayout& layout) {
    if (layout.columnWidths && static_cast<int>(layout.columnWidths->size()) == table::kColumnCount) {
        // Only the widths the user chose are kept (currentLayout): one that
        // differs from the design is the user's and stays; the others follow
        // their contents again.
        for (int c = 0; c < table::kColumnCount; ++c) {
            const int width = layout.columnWidths->at(static_cast<std::size_t>(c));
            setColumnWidthQuietly(c, width);
            m_userSized[static_cast<std::size_t>(c)] = width != table::columnWidth(c);
        }
    }
    if (layout.geometry) {
        QRect rect(layout.geometry->x, layout.geometry->y, layout.geometry->width, layout.geometry->height);
        rect.setSize(rect.size().expandedTo(minimumSize()));
        // A screen unplugged since: keep the size, come back where designed.
        bool shown = false;
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen->availableGeometry().intersects(rect)) shown = true;
        }
        if (!shown) rect.moveTopLeft(QPoint(kDesignedLeft, kDesignedTop));
        setGeometry(rect);
    }
    // A window manager maps a window at its normal size: maximised before it
    // is shown, the state is lost (showEvent maximises it once it is up).
    m_restoreMaximized = layout.maximized;
    if (layout.maximized && isVisible()) setWindowState(windowState() | Qt::WindowMaximized);
}

config::MainWindowLayout MainWindow::currentLayout() const {
    config::MainWindowLayout layout;
    const bool maximized = isMaximized() || isFullScreen();
    const QRect rect = maximized ? normalGeometry() : geometry();
    if (rect.isValid())
        layout.geometry = config::WindowGeometry{rect.x(), rect.y(), rect.width(), rect.height()};
    layout.maximized = maximized;
    std::vector<int> widths;
    for (int c = 0; c < table::kColumnCount; ++c) {
        const bool own = m_userSized[static_cast<std::size_t>(c)];
        widths.push_back(own ? m_tableView->columnWidth(c) : table::columnWidth(c));
    }
    layout.columnWidths = std::move(widths);
    return layout;
}

void MainWindow::relayout(int width, int height) {
    // The window's minimum size keeps every panel control whole.
    const int panelLeft = width - m_panel->width() - kPanelRightMargin;
    const QRect panelRect(panelLeft, m_panel->y(), m_panel->width(), height);
    if (m_panel->geometry() != panelRect) m_panel->setGeometry(panelRect);

    const int tableTop = m_tableView->y();
    const QRect tableRect(1, tableTop, panelLeft - 2, height - tableTop - 1);
    if (m_tableView->geometry() != tableRect) m_tableView->setGeometry(tableRect);

    const QRect browser = m_noticeBrowser->geometry();
    const QRect browserRect(browser.x(), browser.y(), browser.width(), height - browser.y());
    if (browser != browserRect) m_noticeBrowser->setGeometry(browserRect);
}

void MainWindow::onTableContextMenu(const QPoint& viewportPos) {
    if (m_table.selectedRow() < 0) return;
    m_menuPopup(*m_tableMenu, m_tableView->viewport()->mapToGlobal(viewportPos));
}

void MainWindow::syncSelectedRow() {
    // The row the menu and the preview act on: the current one when it is
    // selected, else the first selected in the view's order; as a table row.
    const QItemSelectionModel* selection = m_tableView->selectionModel();
    const QModelIndex current = selection->currentIndex();
    int viewRow = -1;
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex())) {
        viewRow = current.row();
    } else {
        const QModelIndexList rows = selection->selectedRows();
        for (const QModelIndex& index : rows) {
            if (viewRow < 0 || index.row() < viewRow) viewRow = index.row();
        }
    }
    m_table.setSelectedRow(viewRow < 0 ? -1 : m_sortModel->tableRow(viewRow));
}

void MainWindow::setColumnWidthQuietly(int column, int width) {
    const bool was = std::exchange(m_resizingColumns, true);
    m_tableView->setColumnWidth(column, width);
    m_resizingColumns = was;
}

void MainWindow::onColumnResized(int column) {
    // The last column stretches with the window; its width is never the user's.
    if (m_resizingColumns || column < 0 || column >= table::kColumnCount - 1) return;
    m_userSized[static_cast<std::size_t>(column)] = true;
}

bool MainWindow::columnSizedByUser(int column) const {
    return column >= 0 && column < table::kColumnCount && m_userSized[static_cast<std::size_t>(column)];
}

void MainWindow::fitColumnsToContents() {
    m_fitTimer->stop();
    // An emptied table keeps the widths its rows had.
    if (m_sortModel->rowCount() == 0) return;
    const bool was = std::exchange(m_resizingColumns, true);
    for (int c = 0; c < table::kColumnCount; ++c) {
        if (!m_userSized[static_cast<std::size_t>(c)]) m_tableView->resizeColumnToContents(c);
    }
    m_resizingColumns = was;
}

void MainWindow::copySelectedRows() {
    QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(selected.size()));
    for (const QModelIndex& index : selected) {
        const int row = m_sortModel->tableRow(index.row());
        if (row >= 0) rows.push_back(row);
    }
    if (rows.empty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(fromGbk(table::tabSeparatedRows(m_table, rows)));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tableView && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelectedRows();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(m_restoreMaximized, false)) {
        // After the window manager has mapped the window at its normal size.
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });
    }
}

}  // namespace shelfwatch::gui
