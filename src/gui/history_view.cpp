#include "gui/history_view.h"

#include "gui/qt_text.h"
#include "search/fetch_state.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unordered_map>

namespace shelfwatch::gui {
namespace {

// Often enough that the record follows the end of a walk at once for the eye,
// rarely enough to cost nothing.
constexpr int kPollMs = 250;

QString fieldLabel(const std::string& field) {
    if (field == "price") return QStringLiteral("价格");
    if (field == "sales") return QStringLiteral("销量");
    if (field == "stock") return QStringLiteral("库存");
    if (field == "title") return QStringLiteral("标题");
    if (field == "seller") return QStringLiteral("卖家");
    return QString::fromStdString(field);
}

}  // namespace

HistoryRecorder& HistoryRecorder::of(QObject& owner, search::WalkContext& walk) {
    if (auto* existing = owner.findChild<HistoryRecorder*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new HistoryRecorder(walk, &owner);
}

HistoryRecorder::HistoryRecorder(search::WalkContext& walk, QObject* parent) : QObject(parent), m_walk(walk) {
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &HistoryRecorder::poll);
}

void HistoryRecorder::watchWalk(std::string_view kind, std::string subject, int pages, std::string sort,
                                std::string region, std::string name) {
    m_watching = true;
    m_kind = std::string(kind);
    m_subject = std::move(subject);
    m_sort = std::move(sort);
    m_region = std::move(region);
    m_name = std::move(name);
    m_pages = pages;
    m_stopClicks = m_walk.fetchState.stopClicks;
    m_generation = m_walk.table.generation();
    m_query.reset();
    m_timer->start();
}

void HistoryRecorder::poll() {
    if (!m_watching || m_walk.fetchState.threads.running() > 0) return;
    m_timer->stop();
    m_watching = false;
    // The walk clears the table on its thread, so its generation is the one it
    // left; a walk that never got to clear it recorded nothing worth keeping.
    m_generation = m_walk.table.generation();
    record(m_walk.fetchState.stopClicks != m_stopClicks);
}

void HistoryRecorder::recordFinished(std::string_view kind, std::string subject, int pages,
                                     unsigned stopClicksBefore) {
    m_timer->stop();
    m_watching = false;
    m_kind = std::string(kind);
    m_subject = std::move(subject);
    m_sort.clear();
    m_region.clear();
    m_name.clear();
    m_pages = pages;
    m_generation = m_walk.table.generation();
    record(m_walk.fetchState.stopClicks != stopClicksBefore);
}

void HistoryRecorder::record(bool stopped) {
    TableQuery query{m_kind, history::querySubject(m_subject), std::nullopt, m_pages,
                     m_walk.fetchState.pageEnds()};
    history::WalkRecord walk{m_kind,
                             m_subject,
                             m_pages,
                             stopped,
                             false,
                             query.pageEnds,
                             m_walk.fetchState.listPagesLost,
                             m_walk.fetchState.lostPages(),
                             m_sort,
                             m_region,
                             m_name};
    std::string error;
    // Every walk counts its list pages (from zero); one that fetched none of
    // them saw nothing to keep.
    if (!search::noListPageFetched(m_walk.fetchState))
        query.run = history::recordWalk(m_walk.dataDir, m_walk.clock, m_walk.table, walk, error);
    query.asRun = query.run ? *query.run : history::walkRun(m_walk.clock, m_walk.table, walk);
    // A failed write loses only the record; the walk's table stays as it is.
    if (!query.run && !error.empty()) qWarning("history not recorded: %s", error.c_str());
    m_query = std::move(query);
    emit recorded();
}

std::optional<HistoryRecorder::TableQuery> HistoryRecorder::currentQuery() const {
    if (!m_query || m_watching || m_walk.table.generation() != m_generation) return std::nullopt;
    return m_query;
}

HistoryView::HistoryView(search::WalkContext& walk, const HistoryRecorder* recorder, QWidget* parent)
    : QWidget(parent), m_walk(walk), m_recorder(recorder) {
    m_changes = new QTreeWidget(this);
    m_changes->setObjectName(QStringLiteral("changesTreeWidget"));
    m_changes->setRootIsDecorated(false);
    m_changes->setAlternatingRowColors(true);
    m_changes->setUniformRowHeights(true);
    m_changes->setHeaderLabels({QStringLiteral("变化"), QStringLiteral("宝贝ID"), QStringLiteral("标题"),
                                QStringLiteral("原来"), QStringLiteral("现在")});
    m_changes->header()->resizeSection(0, 90);
    m_changes->header()->resizeSection(1, 130);
    m_changes->header()->resizeSection(2, 360);
    // The old and new values (a listing time such as 2026年12月14日23时59分) are
    // read whole: their columns take the width of their longest text, and the
    // title takes what is left.
    m_changes->header()->setStretchLastSection(false);
    m_changes->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_changes->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    m_changes->header()->setSectionResizeMode(4, QHeaderView::ResizeToContents);

    auto* group = new QGroupBox(this);
    m_refresh = new QPushButton(QStringLiteral("对比上次查询"), group);
    m_refresh->setObjectName(QStringLiteral("compareRunsPushButton"));
    m_summary = new QLabel(group);
    m_summary->setObjectName(QStringLiteral("changesSummaryLabel"));
    m_summary->setWordWrap(true);
    auto* buttons = new QHBoxLayout(group);
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_summary, 1);

    m_runs = new QTreeWidget(this);
    m_runs->setObjectName(QStringLiteral("runsTreeWidget"));
    m_runs->setRootIsDecorated(false);
    m_runs->setAlternatingRowColors(true);
    m_runs->setUniformRowHeights(true);
    m_runs->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("类型"), QStringLiteral("查询内容"),
                             QStringLiteral("行数"), QStringLiteral("结果")});
    m_runs->header()->setStretchLastSection(false);
    m_runs->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_runs->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_runs->setToolTip(QStringLiteral(
        "选择一次查询，查看它与同一查询（类型、内容、排序和地区都相同）之前的完整记录相比的变化："
        "优先页数相同的最近一次，没有时取最近一次"));

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    split->addWidget(m_runs);
    split->addWidget(m_changes);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split, 1);
    layout->addWidget(group);
    connect(m_refresh, &QPushButton::clicked, this, &HistoryView::refresh);
    connect(m_runs, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) showRunChanges(item->data(0, Qt::UserRole).toLongLong());
    });
    refresh();
}

QString HistoryView::kindCaption(const std::string& kind) {
    if (kind == history::kKindKeyword) return QStringLiteral("关键字");
    if (kind == history::kKindListPage) return QStringLiteral("列表页");
    if (kind == history::kKindStore) return QStringLiteral("店铺");
    if (kind == history::kKindCategory) return QStringLiteral("分类");
    return QString::fromStdString(kind);
}

QString HistoryView::outcomeCaption(history::Outcome outcome) {
    switch (outcome) {
        case history::Outcome::Done:
            return QStringLiteral("完成");
        case history::Outcome::Stopped:
            return QStringLiteral("已停止");
        case history::Outcome::Interrupted:
            return QStringLiteral("被中断");
        case history::Outcome::Failures:
            return QStringLiteral("部分失败");
        case history::Outcome::PagesLost:
            return QStringLiteral("列表页缺失");
    }
    return QString();
}

QString HistoryView::damagedText(const std::string& error) {
    return QStringLiteral("历史记录无法读取（文件损坏或不是历史记录），没有可对比的记录：%1")
        .arg(QString::fromStdString(error));
}

bool HistoryView::reloadRuns() {
    m_runs->clear();
    const history::RunList list = history::listRuns(m_walk.dataDir);
    if (!list.error.empty()) {
        m_summary->setText(damagedText(list.error));
        return false;
    }
    QList<QTreeWidgetItem*> items;
    for (const history::RunInfo& run : list.runs) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(history::runTimeText(run.time)),
                                          kindCaption(run.kind), fromGbk(run.subject),
                                          QString::number(run.rows), outcomeCaption(run.outcome)});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(run.id));
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    m_runs->addTopLevelItems(items);
    return true;
}

void HistoryView::showRunChanges(std::int64_t id) {
    m_changes->clear();
    history::HistoryStore store(history::historyFile(m_walk.dataDir));
    std::string error;
    if (!store.openExisting(error)) {
        m_summary->setText(store.missing()
                               ? QStringLiteral("没有历史记录（configs.ini [history] keep=0 时不记录）。")
                               : damagedText(error));
        return;
    }
    const std::optional<history::RunInfo> run = store.run(id);
    if (!store.readError().empty()) {
        m_summary->setText(damagedText(store.readError()));
        return;
    }
    if (!run) {
        m_summary->setText(QStringLiteral("这次查询的记录已不在历史中。"));
        return;
    }
    compareWithPrevious(store, *run, std::nullopt);
}

QString HistoryView::summaryText() const { return m_summary->text(); }

void HistoryView::refresh() {
    m_changes->clear();
    if (!reloadRuns()) return;
    const std::optional<HistoryRecorder::TableQuery> query =
        m_recorder != nullptr ? m_recorder->currentQuery() : std::nullopt;
    if (!query) {
        m_summary->setText(QStringLiteral("当前数据不是本次运行中查询所得，没有可对比的上次查询。"));
        return;
    }
    history::HistoryStore store(history::historyFile(m_walk.dataDir));
    std::string error;
    if (!store.openExisting(error)) {
        m_summary->setText(store.missing()
                               ? QStringLiteral("没有历史记录（configs.ini [history] keep=0 时不记录）。")
                               : damagedText(error));
        return;
    }
    compareWithPrevious(store, query->asRun, history::tableRows(m_walk.table, query->pageEnds));
}

void HistoryView::compareWithPrevious(history::HistoryStore& store, const history::RunInfo& run,
                                      std::optional<std::vector<history::RunRow>> rows) {
    // The one rule of every comparison not named run by run.
    const std::optional<history::RunInfo> previous = store.previousComparable(run);
    if (!store.readError().empty()) {
        m_summary->setText(damagedText(store.readError()));
        return;
    }
    if (!previous) {
        m_summary->setText(
            run.id > 0
                ? QStringLiteral("“%1”在 %2 之前没有同一查询的完整记录。")
                      .arg(fromGbk(run.subject), QString::fromStdString(history::runTimeText(run.time)))
                : QStringLiteral("“%1”还没有更早的同一查询的完整记录。").arg(fromGbk(run.subject)));
        return;
    }
    const std::vector<history::RunRow> earlier = store.rows(previous->id, true);
    const std::vector<history::RunRow> later = rows ? std::move(*rows) : store.rows(run.id, true);
    if (!store.readError().empty()) {
        m_summary->setText(damagedText(store.readError()));
        return;
    }
    showDiff(history::compareRunRows(earlier, *previous, later, run), earlier, later);
}

void HistoryView::showDiff(const history::RunDiff& diff, const std::vector<history::RunRow>& earlier,
                           const std::vector<history::RunRow>& later) {
    std::unordered_map<std::string, const table::ItemRecord*> before, after;
    for (const history::RunRow& row : earlier) before.emplace(row.key, &row.record);
    for (const history::RunRow& row : later) after.emplace(row.key, &row.record);
    auto title = [](const std::unordered_map<std::string, const table::ItemRecord*>& rows,
                    const std::string& key) {
        const auto found = rows.find(key);
        return found == rows.end() ? QString() : fromGbk(found->second->title);
    };
    QList<QTreeWidgetItem*> items;
    auto add = [&items](const QString& what, const std::string& key, const QString& itemTitle,
                        const QString& from, const QString& to) {
        items.append(new QTreeWidgetItem({what, fromGbk(key), itemTitle, from, to}));
    };
    for (const std::string& key : diff.added) add(QStringLiteral("新上架"), key, title(after, key), {}, {});
    for (const std::string& key : diff.gone) add(QStringLiteral("已下架"), key, title(before, key), {}, {});
    for (const std::string& key : diff.relisted) {
        add(QStringLiteral("重新上架"), key, title(after, key), fromGbk(before.at(key)->startTime),
            fromGbk(after.at(key)->startTime));
    }
    for (const history::FieldChange& change : diff.changed) {
        add(fieldLabel(change.field) + QStringLiteral("变化"), change.key, title(after, change.key),
            fromGbk(change.from), fromGbk(change.to));
    }
    m_changes->addTopLevelItems(items);
    QString summary =
        QStringLiteral("与 %1 的查询（第 %2 次记录）相比：新上架 %3，已下架 %4，重新上架 %5，变化 %6 项。")
            .arg(QString::fromStdString(history::runTimeText(diff.from.time)))
            .arg(diff.from.id)
            .arg(diff.added.size())
            .arg(diff.gone.size())
            .arg(diff.relisted.size())
            .arg(diff.changed.size());
    if (diff.pagesDiffer) {
        summary +=
            QStringLiteral(
                "\n两次查询的页数不同（上次 %1 页，本次 %2 页），只对比前 %3 页的商品是否新上架或已下架。")
                .arg(diff.from.pages)
                .arg(diff.to.pages)
                .arg(diff.comparedPages);
        if (diff.pagesUnknown)
            summary += QStringLiteral("页数多的那次记录没有分页信息，不计新上架和已下架。");
    }
    for (const history::RunInfo* run : {&diff.from, &diff.to}) {
        const QString which = run == &diff.from ? QStringLiteral("上次") : QStringLiteral("本次");
        if (!run->lostPagesKnown) {
            summary += QStringLiteral("\n%1查询有列表页未能读取（记录中没有是哪几页），不计新上架和已下架。")
                           .arg(which);
        } else if (!run->lostPages.empty()) {
            QStringList pages;
            for (const int page : run->lostPages) pages << QString::number(page);
            summary += QStringLiteral("\n%1查询第 %2 页列表页未能读取，这些页上的商品不计新上架和已下架。")
                           .arg(which, pages.join(QStringLiteral("、")));
        }
    }
    m_summary->setText(summary);
}

}  // namespace shelfwatch::gui
