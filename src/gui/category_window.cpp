#include "gui/category_window.h"

#include "category/category_query.h"
#include "gui/dialogs.h"
#include "gui/placed_widgets.h"
#include "gui/qt_text.h"
#include "search/search_query.h"
#include "search/walk_controls.h"
#include "text/gbk_text.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QShowEvent>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QTimer>

#include <algorithm>

namespace shelfwatch::gui {
namespace {

// A caption label that grows to its text where the designed width would cut
// it, up to `maxWidth` (the next control's edge).
QLabel* makeCaption(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
                    int maxWidth) {
    auto* label = place(new QLabel(text, parent), name, x, y, w, h);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int needed = label->fontMetrics().horizontalAdvance(text);
    if (needed > w) label->resize(std::min(needed, maxWidth), h);
    return label;
}

// The toolkit's style sizes a group box title by the ink of its text, which
// leaves out the blank half of a closing full-width bracket and so cuts the
// "）" of the category box's title; this one sizes the title by its advance,
// in the bold face the title is drawn in.
class TitleStyle final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || sub != SC_GroupBoxLabel || box == nullptr || widget == nullptr)
            return rect;
        QFont bold = widget->font();
        bold.setBold(true);
        const int needed = std::max(QFontMetrics(bold).horizontalAdvance(box->text),
                                    QFontMetrics(widget->font()).horizontalAdvance(box->text)) +
                           2;
        if (rect.width() < needed) rect.setWidth(needed);
        return rect;
    }
};

}  // namespace

CategoryWindow::CategoryWindow(Mode mode, search::WalkContext& walk, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_walk(walk) {
    setObjectName(QStringLiteral("categoryWindow"));
    setWindowTitle(QStringLiteral("选择分类"));
    QFont windowFont = font();
    windowFont.setPixelSize(kDesignFontPixels);
    setFont(windowFont);

    m_categoryBox = place(new QGroupBox(QStringLiteral("请选择分类 （最多二级）"), this), "categoryGroupBox",
                          5, 3, 286, kGroupBoxHeight);
    // A child of the window made after the box, so the box goes first.
    auto* titleStyle = new TitleStyle(QStyleFactory::create(style()->name()));
    titleStyle->setParent(this);
    m_categoryBox->setStyle(titleStyle);
    QGroupBox* box = m_categoryBox;
    makeCaption(box, "firstLevelLabel", QStringLiteral("一级分类："), 5, 23, 58, 23, 65 - 5);
    m_firstCombo = place(new QComboBox(box), "firstLevelComboBox", 65, 24, 217, 20);
    makeCaption(box, "secondLevelLabel", QStringLiteral("二级分类："), 5, 56, 58, 23, 65 - 5);
    m_secondCombo = place(new QComboBox(box), "secondLevelComboBox", 65, 57, 217, 20);
    for (QComboBox* combo : {m_firstCombo, m_secondCombo}) {
        combo->setEditable(false);
        combo->setMaxVisibleItems(20);
    }
    const std::string designedCount = text::gbk("此处的获取页数将使用主窗口的设置，暂不能排序");
    m_countLabel = makeCaption(box, "countLabel", fromGbk(designedCount), 11, 81, 265, 15, 286 - 11 - 2);
    m_countRaw = designedCount;
    m_designedCount = designedCount;
    m_startButton =
        place(new QPushButton(QStringLiteral("开始操作"), box), "startPushButton", 76, 99, 136, 50);
    m_startButton->setAutoDefault(false);
    m_countGeometry = m_countLabel->geometry();
    m_startGeometry = m_startButton->geometry();

    m_keywordBox = place(new QGroupBox(box), "keywordGroupBox", 4, 156, 278, 42);
    makeCaption(m_keywordBox, "keywordLabel", QStringLiteral("输入关键词："), 5, 12, 72, 24, 80 - 5);
    m_keywordEdit = place(new QLineEdit(m_keywordBox), "keywordLineEdit", 80, 13, 161, 20);

    // Shown while a request runs, over the (then disabled) button: as tall as
    // the button and wider, so it covers it whole instead of cutting across its
    // caption, and below the count line, so that stays readable.
    m_statusLabel = place(new QLabel(this), "statusLabel", kStatusRect.x(), kStatusRect.y(),
                          kStatusRect.width(), kStatusRect.height());
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setFrameShape(QFrame::StyledPanel);
    m_statusLabel->setAutoFillBackground(true);
    m_statusLabel->hide();

    // The keyword row lies below the category box's designed bottom edge: only
    // the taller box of keyword mode shows it. Hidden outright otherwise, so
    // that no Tab reaches a box nobody can see.
    const bool keywordMode = m_mode == Mode::KeywordQuery;
    m_categoryBox->resize(m_categoryBox->width(), keywordMode ? kKeywordGroupBoxHeight : kGroupBoxHeight);
    m_keywordBox->setVisible(keywordMode);
    setFixedSize(kClientWidth, keywordMode ? kKeywordClientHeight : kClientHeight);

    if (m_mode == Mode::PickForTask) m_startButton->setText(QStringLiteral("确认选择"));

    connect(m_firstCombo, &QComboBox::activated, this, &CategoryWindow::onFirstLevelChosen);
    connect(m_secondCombo, &QComboBox::activated, this, &CategoryWindow::onSecondLevelChosen);
    connect(m_startButton, &QPushButton::clicked, this, &CategoryWindow::onStartClicked);
}

void CategoryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loaded once the window is up, so the status shows while the level loads.
    if (m_loadQueued) return;
    m_loadQueued = true;
    QTimer::singleShot(0, this, &CategoryWindow::loadFirstLevel);
}

void CategoryWindow::beginRequest(const std::string& statusText) {
    m_statusLabel->setText(fromGbk(statusText));
    m_categoryBox->setEnabled(false);
    m_keywordBox->setEnabled(false);
    m_statusLabel->show();
    m_statusLabel->raise();
    m_walk.panel.processEvents();
}

void CategoryWindow::endRequest() {
    m_categoryBox->setEnabled(true);
    m_keywordBox->setEnabled(true);
    m_statusLabel->hide();
    emit levelLoaded();
}

void CategoryWindow::fillCombo(QComboBox* combo, const std::string& placeholder,
                               const std::vector<category::CategoryEntry>& entries) {
    combo->clear();
    const QString shownPlaceholder = fromGbk(placeholder);
    combo->addItem(shownPlaceholder, QVariant(0));
    for (const category::CategoryEntry& entry : entries)
        combo->addItem(fromGbk(entry.name), QVariant(entry.id));
    // A refilled list has no selection (a first-level choice with an untouched
    // second level lists the first-level category); until one is made the box
    // shows its placeholder greyed.
    combo->setCurrentIndex(-1);
    combo->setPlaceholderText(shownPlaceholder);
}

void CategoryWindow::setCountText(const std::string& gbk) {
    m_countRaw = gbk;
    m_countLabel->setText(fromGbk(gbk));
    // A cause longer than its lines reads whole over them.
    const int room = m_countLabel->wordWrap() ? 2 * m_countLabel->width() : m_countLabel->width();
    m_countLabel->setToolTip(m_countLabel->fontMetrics().horizontalAdvance(m_countLabel->text()) > room
                                 ? m_countLabel->text()
                                 : QString());
}

std::int32_t CategoryWindow::idAt(const QComboBox* combo, int index) const {
    if (index < 0 || index >= combo->count()) return 0;
    return combo->itemData(index).toInt();
}

void CategoryWindow::loadFirstLevel() {
    beginRequest(category::loadingFirstLevelText());
    m_firstCombo->clear();
    m_spm = search::fetchSpm(m_walk.fetcher, m_walk.market);
    category::CategoryLevel level = category::fetchFirstLevel(m_walk.fetcher, m_walk.market, m_spm);
    m_walk.panel.processEvents();
    m_first = std::move(level.entries);
    // A list that could not be loaded says so and why, and the button loads it again.
    m_loadFailed = !level.answered;
    fillCombo(m_firstCombo, m_loadFailed ? category::levelNotLoadedText() : category::firstLevelPlaceholder(),
              m_first);
    m_second.clear();
    fillCombo(m_secondCombo, category::secondLevelBeforeChoice(), m_second);
    // The cause (a host and why) can take two lines: the count line wraps
    // and the button gives up the room it has to spare.
    m_countLabel->setWordWrap(m_loadFailed);
    m_countLabel->setGeometry(m_loadFailed ? QRect(m_countGeometry.topLeft(), QSize(kFailedCountWidth, 32))
                                           : m_countGeometry);
    m_startButton->setGeometry(m_loadFailed ? QRect(76, 115, 136, 34) : m_startGeometry);
    if (m_loadFailed) {
        setCountText(category::levelFailureText(level, m_walk.market));
        m_startButton->setText(fromGbk(category::reloadCaption()));
    } else {
        setCountText(m_designedCount);
        m_startButton->setText(m_mode == Mode::PickForTask ? QStringLiteral("确认选择") : QStringLiteral("开始操作"));
    }
    m_loaded = true;
    endRequest();
}

void CategoryWindow::onFirstLevelChosen(int index) {
    if (m_firstCombo->currentIndex() != index) m_firstCombo->setCurrentIndex(index);
    beginRequest(category::loadingSubLevelText());
    category::CategoryLevel level =
        category::fetchSubLevel(m_walk.fetcher, m_walk.market, m_spm, idAt(m_firstCombo, index));
    m_walk.panel.processEvents();
    m_second = std::move(level.entries);
    fillCombo(m_secondCombo, category::secondLevelPlaceholder(), m_second);
    setCountText(category::itemCountText(level.total));
    endRequest();
}

void CategoryWindow::onSecondLevelChosen(int index) {
    if (m_secondCombo->currentIndex() != index) m_secondCombo->setCurrentIndex(index);
    beginRequest(category::loadingCategoryText());
    const category::CategoryLevel level =
        category::fetchSubLevel(m_walk.fetcher, m_walk.market, m_spm, idAt(m_secondCombo, index));
    m_walk.panel.processEvents();
    setCountText(category::itemCountText(level.total));
    endRequest();
}

void CategoryWindow::onStartClicked() {
    if (m_loadFailed) {
        loadFirstLevel();
        return;
    }
    if (m_mode == Mode::PickForTask) {
        confirmPick();
    } else {
        runQuery();
    }
}

void CategoryWindow::confirmPick() {
    const std::optional<category::CategoryChoice> choice =
        category::confirmPick(m_first, m_firstCombo->currentIndex(), m_second, m_secondCombo->currentIndex());
    if (!choice) {
        dialogs::showMessage(this, fromGbk(category::chooseFirstLevelMessage()));
        return;
    }
    m_chosen = *choice;
    accept();
}

void CategoryWindow::runQuery() {
    const int firstIndex = m_firstCombo->currentIndex();
    const bool keywordMode = m_mode == Mode::KeywordQuery;
    const std::string keyword = keywordMode ? toGbk(m_keywordEdit->text()) : std::string();
    if (const std::optional<std::string> message =
            category::checkCategoryQuery(firstIndex, keywordMode, keyword)) {
        dialogs::showMessage(this, fromGbk(*message));
        return;
    }
    const std::string part = keywordMode ? category::keywordPart(keyword) : std::string();
    const int secondIndex = m_secondCombo->currentIndex();
    const std::int32_t id = category::queryCategoryId(idAt(m_firstCombo, firstIndex), secondIndex,
                                                      idAt(m_secondCombo, secondIndex));
    const int pages = text::toInt(m_walk.panel.pageCountText());

    // The query holds the main window's walk controls from here until its fill
    // has ended: the button that opened this window is the stop button meanwhile.
    search::WalkContext walk = m_walk;
    walk.session = 0;
    const panel::Control button = m_mode == Mode::KeywordQuery ? panel::Control::CategoryKeywordButton
                                                               : panel::Control::CategoryQueryButton;
    if (!search::beginWalk(walk, button)) return;
    category::ListingHooks hooks;
    hooks.setCountText = [this](const std::string& gbk) { setCountText(gbk); };
    hooks.setWindowEnabled = [this](bool enabled) { setEnabled(enabled); };
    const std::optional<std::string> spm =
        category::runCategoryListing(walk, id, part, category::kCategoryPageSize, hooks);
    // The name of the entry the id came from (index 0 of a list is its placeholder).
    const bool fromSecond = secondIndex >= 0;
    const std::vector<category::CategoryEntry>& entries = fromSecond ? m_second : m_first;
    const int chosen = fromSecond ? secondIndex : firstIndex;
    const std::string name = chosen >= 1 && static_cast<std::size_t>(chosen) <= entries.size()
                                 ? entries[static_cast<std::size_t>(chosen - 1)].name
                                 : std::string();
    m_started = StartedQuery{id, keyword, name, pages, spm.has_value()};
    // A newer walk that took the table over meanwhile owns its rows.
    if (spm) {
        m_spm = *spm;
        category::startRemainingDetails(walk);
    } else {
        search::endWalk(walk);
    }
    setEnabled(true);
    accept();
}

}  // namespace shelfwatch::gui
