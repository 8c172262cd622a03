// The analysis report drawn without a web engine, from the slot grid the core
// counted: a summary line, the seven days as lines over the 24 hours, the day ×
// hour heatmap with each slot's count and the day's total (the report table),
// the best hours to list outlined on it and listed below. It follows the width
// it is given and asks for the height it needs. Window thread only.
#pragma once

#include "report/listing_stats.h"

#include "plan/best_hours.h"
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

class QPainter;

namespace shelfwatch::gui {

class ReportChart final : public QWidget {
    Q_OBJECT

  public:
    struct Day {
        QString name;     // "2014年7月25日", the series name
        QString date;     // "2014-7-25", the table's row head
        QString weekday;  // "星期五"
        std::array<int, report::kSlotHours> counts{};
        int total = 0;
    };

    // The outline of a best hour, and the heatmap's lightest and darkest colours.
    static const QColor kBestColor;
    static const QColor kEmptyColor;
    static const QColor kFullColor;

    explicit ReportChart(QWidget* parent = nullptr);

    void setReport(const report::SlotGrid& grid, const std::vector<plan::BestHour>& best);
    void clear();
    bool hasReport() const { return !m_days.empty(); }

    const std::vector<Day>& days() const { return m_days; }
    const std::vector<plan::BestHour>& best() const { return m_best; }
    int maxCount() const { return m_max; }
    QString summary() const;
    // The best hours as listed under the heatmap.
    QStringList bestLines() const;

    // Where the heatmap draws slot (day, hour) and a day's total, at the present width.
    QRect heatCell(int day, int hour) const;
    QRect totalCell(int day) const;
    // The heatmap's colour for a count.
    QColor heatColor(int count) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct Layout;
    Layout layout() const;
    int hourLabelStep(const Layout& l) const;
    void paintLegend(QPainter& p, const Layout& l) const;
    void paintLines(QPainter& p, const Layout& l) const;
    void paintHeatmap(QPainter& p, const Layout& l) const;
    void paintBestHours(QPainter& p, const Layout& l) const;

    std::vector<Day> m_days;
    std::vector<plan::BestHour> m_best;
    std::vector<QString> m_bestDays;  // "2014-7-25 星期五" of each best hour (day 7 is past the grid)
    int m_max = 0;
};

}  // namespace shelfwatch::gui
