// The category browser: a small modal window with the first-level and
// second-level category lists of the marketplace's list service, the item count
// of the chosen category and one button. Opened from "查询分类" (query mode) and
// "查分类关键字" (keyword query mode, with the keyword row shown) it lists the
// chosen category into the result table and closes; opened from the task
// editor's category cell (pick mode) it hands the choice back instead.
//
// Levels are fetched on the window thread, one request at a time, with both
// group boxes disabled meanwhile; pending window events run before and after
// each request, so the window keeps painting. Window thread only.
#pragma once

#include "category/category_tree.h"
#include "search/walk_context.h"

#include <QDialog>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace shelfwatch::gui {

class CategoryWindow final : public QDialog {
    Q_OBJECT

  public:
    enum class Mode { Query = 0, KeywordQuery = 1, PickForTask = 2 };

    // The client area: the designed 300-pixel outer width and 195 / 239 outer
    // heights less a classic frame, so the category box keeps its margins.
    static constexpr int kClientWidth = 296;
    static constexpr int kGroupBoxHeight = 156;
    static constexpr int kKeywordGroupBoxHeight = 200;
    static constexpr int kClientHeight = 3 + kGroupBoxHeight + 4;
    static constexpr int kKeywordClientHeight = 3 + kKeywordGroupBoxHeight + 4;
    // The loading text's place: the designed left and width (64, 191), over the
    // button's rows (the box's 99 to 149 plus the box's top of 3).
    static constexpr QRect kStatusRect{64, 102, 191, 50};

    CategoryWindow(Mode mode, search::WalkContext& walk, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }

    // The picker's results: "" and -1 until "确认选择" accepted a choice.
    const std::string& chosenCategoryName() const { return m_chosen.name; }  // GBK
    std::int32_t chosenCategoryId() const { return m_chosen.id; }

    // A query that passed its checks and listed into the table.
    struct StartedQuery {
        std::int32_t id = 0;
        std::string keyword;  // GBK as typed; empty in query mode
        std::string name;     // GBK: the chosen category's name in its list
        int pages = 0;
        bool detailsStarted = false;  // false when a newer walk took the table over
    };
    const std::optional<StartedQuery>& startedQuery() const { return m_started; }

    // The handlers. The first level is loaded once the window is first shown.
    void loadFirstLevel();
    void onFirstLevelChosen(int index);
    void onSecondLevelChosen(int index);
    void onStartClicked();

    // The item-count label's text (GBK, kept byte for byte).
    const std::string& countText() const { return m_countRaw; }
    // Whether the first level has been loaded (or failed to load) at least once.
    bool firstLevelLoaded() const { return m_loaded; }
    // Whether the latest load of the first level failed: the count line says
    // why, and the button ("重新载入") loads it again.
    bool firstLevelFailed() const { return m_loadFailed; }

    QGroupBox* categoryBox() const { return m_categoryBox; }
    QGroupBox* keywordBox() const { return m_keywordBox; }
    QComboBox* firstLevelCombo() const { return m_firstCombo; }
    QComboBox* secondLevelCombo() const { return m_secondCombo; }
    QLabel* countLabel() const { return m_countLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLineEdit* keywordEdit() const { return m_keywordEdit; }
    QPushButton* startButton() const { return m_startButton; }

  signals:
    // A level request has been handled and the controls are enabled again.
    void levelLoaded();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void beginRequest(const std::string& statusText);
    void endRequest();
    void fillCombo(QComboBox* combo, const std::string& placeholder,
                   const std::vector<category::CategoryEntry>& entries);
    void setCountText(const std::string& gbk);
    std::int32_t idAt(const QComboBox* combo, int index) const;
    void confirmPick();
    void runQuery();

    Mode m_mode;
    search::WalkContext& m_walk;
    std::string m_spm;
    std::vector<category::CategoryEntry> m_first;
    std::vector<category::CategoryEntry> m_second;
    category::CategoryChoice m_chosen;
    std::optional<StartedQuery> m_started;
    std::string m_countRaw;
    bool m_loadQueued = false;
    bool m_loaded = false;
    bool m_loadFailed = false;
    std::string m_designedCount;
    // The count line and the button as designed; a failed load takes two
    // lines of the count line (this wide) for the cause.
    static constexpr int kFailedCountWidth = 286 - 11 - 4;
    QRect m_countGeometry;
    QRect m_startGeometry;

    QGroupBox* m_categoryBox = nullptr;
    QGroupBox* m_keywordBox = nullptr;
    QComboBox* m_firstCombo = nullptr;
    QComboBox* m_secondCombo = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLineEdit* m_keywordEdit = nullptr;
    QPushButton* m_startButton = nullptr;
};

}  // namespace shelfwatch::gui
