#include "gui/views/report_chart.h"

#include "gui/qt_text.h"
#include "item/listing_time.h"
#include "report/report_page.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace shelfwatch::gui {
namespace {

constexpr int kMargin = 12;
constexpr int kGap = 14;
constexpr int kPlotHeight = 190;
constexpr int kMinCellWidth = 20;
constexpr int kHours = report::kSlotHours;

// The report page's colours, so both views read alike.
const QColor kPalette[] = {QColor(0x2f, 0x6f, 0xde), QColor(0xe8, 0x68, 0x4a), QColor(0x5a, 0xb4, 0x7b),
                           QColor(0xf6, 0xbd, 0x16), QColor(0x8b, 0x5c, 0xf6), QColor(0x13, 0xc2, 0xc2),
                           QColor(0x9a, 0x6b, 0x4f)};
const QColor kHeatStops[] = {QColor(0xf7, 0xfb, 0xff), QColor(0x9e, 0xca, 0xe1), QColor(0x21, 0x71, 0xb5),
                             QColor(0x08, 0x30, 0x6b)};
const QColor kInk(0x1f, 0x29, 0x33);
const QColor kMuted(0x61, 0x6e, 0x7c);
const QColor kLine(0xd9, 0xe2, 0xec);
const QColor kTotalFill(0xee, 0xf3, 0xfc);

QColor mix(const QColor& a, const QColor& b, double t) {
    auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// The count axis: the smallest of the 1, 2, 5 × 10^k steps that reaches `max`
// in at most five steps, and the axis top (a whole number of steps).
struct CountAxis {
    long long step = 1;
    long long top = 1;
};

CountAxis countAxis(int max) {
    const long long reach = std::max(1, max);
    CountAxis axis;
    for (long long scale = 1; axis.step * 5 < reach; scale *= 10) {
        for (long long base : {1, 2, 5}) {
            axis.step = base * scale;
            if (axis.step * 5 >= reach) break;
        }
    }
    axis.top = (reach + axis.step - 1) / axis.step * axis.step;
    return axis;
}

QFont boldFont(QFont font) {
    font.setBold(true);
    return font;
}

}  // namespace

const QColor ReportChart::kBestColor(0xe8, 0x68, 0x4a);
const QColor ReportChart::kEmptyColor = kHeatStops[0];
const QColor ReportChart::kFullColor = kHeatStops[3];

struct ReportChart::Layout {
    QRect summary;
    QRect linesTitle;
    QRect legend;
    int legendRows = 0;
    QRect plot;
    QRect heatTitle;
    int heatHeaderTop = 0;
    int labelLeft = 0;
    int cellLeft = 0;
    int cellTop = 0;
    int cellWidth = kMinCellWidth;
    int cellHeight = 24;
    int totalWidth = 0;
    QRect bestTitle;
    std::vector<QRect> bestChips;  // one per best hour, flowing left to right
    int height = 0;
};

ReportChart::ReportChart(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ReportChart::setReport(const report::SlotGrid& grid, const std::vector<plan::BestHour>& best) {
    m_days.clear();
    m_best.clear();
    m_bestDays.clear();
    m_max = 0;
    for (int d = 0; d < report::kSlotDays; ++d) {
        const item::DateTime day = item::addDays(grid.today, d);
        Day shown;
        shown.name = fromGbk(item::dateTimeText(day));
        shown.date = QString::fromStdString(report::yearMonthDay(day));
        shown.weekday = fromGbk(report::weekdayName(day));
        for (int h = 0; h < kHours; ++h) {
            shown.counts[static_cast<std::size_t>(h)] = grid.counts[d][h];
            shown.total += grid.counts[d][h];
            m_max = std::max(m_max, grid.counts[d][h]);
        }
        m_days.push_back(shown);
    }
    // An hour on day 7 (today's weekday next week) is listed but has no cell.
    for (const plan::BestHour& slot : best) {
        if (slot.day >= 0 && slot.day <= report::kSlotDays && slot.hour >= 0 && slot.hour < kHours) {
            m_best.push_back(slot);
            const item::DateTime day = item::addDays(grid.today, slot.day);
            m_bestDays.push_back(QString::fromStdString(report::yearMonthDay(day)) + QLatin1Char(' ') +
                                 fromGbk(report::weekdayName(day)));
        }
    }
    updateGeometry();
    update();
}

void ReportChart::clear() {
    m_days.clear();
    m_best.clear();
    m_bestDays.clear();
    m_max = 0;
    updateGeometry();
    update();
}

QString ReportChart::summary() const {
    if (m_days.empty()) return QStringLiteral("点击“使用当前数据”或“导入数据”开始分析。");
    int total = 0;
    for (const Day& day : m_days) total += day.total;
    return QStringLiteral("%1 起 %2 天，共 %3 件宝贝将下架。")
        .arg(m_days.front().name)
        .arg(m_days.size())
        .arg(total);
}

QStringList ReportChart::bestLines() const {
    QStringList lines;
    // The figure is the weekly pattern's (the cells count the date alone).
    for (std::size_t i = 0; i < m_best.size(); ++i) {
        lines << QStringLiteral("%1 %2:00–%2:59 · 每周 %3 件下架")
                     .arg(m_bestDays[i])
                     .arg(m_best[i].hour)
                     .arg(m_best[i].count);
    }
    return lines;
}

QColor ReportChart::heatColor(int count) const {
    if (m_max <= 0 || count <= 0) return kEmptyColor;
    const double t = std::min(1.0, static_cast<double>(count) / m_max) * 3.0;
    const int stop = std::min(2, static_cast<int>(t));
    return mix(kHeatStops[stop], kHeatStops[stop + 1], t - stop);
}

ReportChart::Layout ReportChart::layout() const {
    Layout l;
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height() + 6;
    const int left = kMargin;
    const int width = std::max(0, this->width() - 2 * kMargin);
    int y = kMargin;
    l.summary = QRect(left, y, width, line);
    y += line + 4;
    if (m_days.empty()) {
        l.height = y + kMargin;
        return l;
    }

    l.linesTitle = QRect(left, y, width, line);
    y += line;
    // Legend entries flow left to right and wrap.
    int x = 0;
    l.legendRows = 1;
    for (const Day& day : m_days) {
        const int entry = 18 + metrics.horizontalAdvance(day.name) + 16;
        if (x > 0 && x + entry > width) {
            ++l.legendRows;
            x = 0;
        }
        x += entry;
    }
    l.legend = QRect(left, y, width, l.legendRows * line);
    y += l.legend.height() + 6;
    const int axis = metrics.horizontalAdvance(QString::number(countAxis(m_max).top)) + 10;
    l.plot = QRect(left + axis, y, std::max(1, width - axis - 10), kPlotHeight);
    y += kPlotHeight + line + kGap;

    l.heatTitle = QRect(left, y, width, line);
    y += line;
    l.heatHeaderTop = y;
    y += line;
    int labelWidth = 0;
    for (const Day& day : m_days)
        labelWidth =
            std::max(labelWidth, metrics.horizontalAdvance(day.name + QLatin1Char(' ') + day.weekday));
    labelWidth += 12;
    int widestTotal = metrics.horizontalAdvance(QStringLiteral("总计"));
    for (const Day& day : m_days)
        widestTotal = std::max(widestTotal, metrics.horizontalAdvance(QString::number(day.total)));
    l.totalWidth = widestTotal + 16;
    l.labelLeft = left;
    l.cellLeft = left + labelWidth;
    l.cellWidth = std::max(kMinCellWidth, (width - labelWidth - l.totalWidth - 6) / kHours);
    l.cellHeight = std::max(24, metrics.height() + 8);
    l.cellTop = y;
    y += report::kSlotDays * l.cellHeight + kGap;

    if (!m_best.empty()) {
        l.bestTitle = QRect(left, y, width, line);
        y += line;
        int chipLeft = left;
        for (const QString& text : bestLines()) {
            const int chipWidth = 28 + metrics.horizontalAdvance(text);
            if (chipLeft > left && chipLeft + chipWidth > left + width) {
                chipLeft = left;
                y += line + 4;
            }
            l.bestChips.emplace_back(chipLeft, y, chipWidth, line);
            chipLeft += chipWidth + 10;
        }
        y += line;
    }
    l.height = y + kMargin;
    return l;
}

QRect ReportChart::heatCell(int day, int hour) const {
    const Layout l = layout();
    return QRect(l.cellLeft + hour * l.cellWidth, l.cellTop + day * l.cellHeight, l.cellWidth, l.cellHeight);
}

QRect ReportChart::totalCell(int day) const {
    const Layout l = layout();
    return QRect(l.cellLeft + kHours * l.cellWidth + 6, l.cellTop + day * l.cellHeight, l.totalWidth,
                 l.cellHeight);
}

QSize ReportChart::sizeHint() const { return QSize(900, layout().height); }

QSize ReportChart::minimumSizeHint() const {
    const int labels = fontMetrics().horizontalAdvance(QStringLiteral("2014年12月31日 星期三")) + 12;
    return QSize(2 * kMargin + labels + kHours * kMinCellWidth + 60, layout().height);
}

bool ReportChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !m_days.empty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (int d = 0; d < static_cast<int>(m_days.size()); ++d) {
            for (int h = 0; h < kHours; ++h) {
                if (!heatCell(d, h).contains(help->pos())) continue;
                const Day& day = m_days[static_cast<std::size_t>(d)];
                QToolTip::showText(help->globalPos(),
                                   QStringLiteral("%1 %2h：%3")
                                       .arg(day.name)
                                       .arg(h)
                                       .arg(day.counts[static_cast<std::size_t>(h)]),
                                   this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// Every other hour is labelled where "23h" does not fit a column of the plot.
int ReportChart::hourLabelStep(const Layout& l) const {
    return fontMetrics().horizontalAdvance(QStringLiteral("23h")) + 6 > l.plot.width() / kHours ? 2 : 1;
}

void ReportChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const Layout l = layout();
    p.setPen(m_days.empty() ? kMuted : kInk);
    p.drawText(l.summary, Qt::AlignLeft | Qt::AlignVCenter, summary());
    if (m_days.empty()) return;
    paintLegend(p, l);
    paintLines(p, l);
    paintHeatmap(p, l);
    paintBestHours(p, l);
}

void ReportChart::paintLegend(QPainter& p, const Layout& l) const {
    const QFontMetrics metrics = fontMetrics();
    const QFont plain = font();
    const QFont bold = boldFont(plain);
    const int line = metrics.height() + 6;
    // The seven days as lines over the hours.
    p.setFont(bold);
    p.drawText(l.linesTitle, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("每天各小时下架数量"));
    p.setFont(plain);
    int x = l.legend.left();
    int y = l.legend.top();
    for (std::size_t d = 0; d < m_days.size(); ++d) {
        const int entry = 18 + metrics.horizontalAdvance(m_days[d].name) + 16;
        if (x > l.legend.left() && x + entry > l.legend.right()) {
            x = l.legend.left();
            y += line;
        }
        p.fillRect(QRect(x, y + line / 2 - 5, 14, 10), kPalette[d % std::size(kPalette)]);
        p.setPen(kInk);
        p.drawText(QRect(x + 18, y, entry - 18, line), Qt::AlignLeft | Qt::AlignVCenter, m_days[d].name);
        x += entry;
    }
}

// The count axis, the hour axis and one line per day.
void ReportChart::paintLines(QPainter& p, const Layout& l) const {
    const QFontMetrics metrics = fontMetrics();
    const QFont plain = font();
    const int line = metrics.height() + 6;
    const CountAxis axis = countAxis(m_max);
    const QRect plot = l.plot;
    auto yOf = [&](double n) { return plot.bottom() - n * plot.height() / static_cast<double>(axis.top); };
    auto xOf = [&](int h) { return plot.left() + static_cast<double>(h) * plot.width() / (kHours - 1); };
    for (long long n = 0; n <= axis.top; n += axis.step) {
        const int ty = static_cast<int>(std::lround(yOf(static_cast<double>(n))));
        p.setPen(kLine);
        p.drawLine(plot.left(), ty, plot.right(), ty);
        p.setPen(kMuted);
        p.drawText(QRect(l.summary.left(), ty - line / 2, plot.left() - l.summary.left() - 6, line),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(n));
    }
    const int labelEvery = hourLabelStep(l);
    for (int h = 0; h < kHours; h += labelEvery) {
        const int tx = static_cast<int>(std::lround(xOf(h)));
        p.setPen(kLine);
        p.drawLine(tx, plot.bottom(), tx, plot.bottom() + 4);
        p.setPen(kMuted);
        p.drawText(QRect(tx - 20, plot.bottom() + 4, 40, line), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("%1h").arg(h));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t d = 0; d < m_days.size(); ++d) {
        QPainterPath path;
        for (int h = 0; h < kHours; ++h) {
            const QPointF point(xOf(h), yOf(m_days[d].counts[static_cast<std::size_t>(h)]));
            if (h == 0) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        }
        const QColor color = kPalette[d % std::size(kPalette)];
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setBrush(color);
        for (int h = 0; h < kHours; ++h)
            p.drawEllipse(QPointF(xOf(h), yOf(m_days[d].counts[static_cast<std::size_t>(h)])), 2.5, 2.5);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

// The heatmap, which is also the report's table: a count per slot, the day's
// total beside it, the best hours framed.
void ReportChart::paintHeatmap(QPainter& p, const Layout& l) const {
    const QFontMetrics metrics = fontMetrics();
    const QFont plain = font();
    const QFont bold = boldFont(plain);
    const int line = metrics.height() + 6;
    p.setFont(bold);
    p.setPen(kInk);
    p.drawText(l.heatTitle, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("日期 × 小时热力图"));
    p.setFont(plain);
    p.setPen(kMuted);
    const int labelEvery = hourLabelStep(l);
    for (int h = 0; h < kHours; ++h) {
        p.drawText(QRect(l.cellLeft + h * l.cellWidth, l.heatHeaderTop, l.cellWidth, line), Qt::AlignCenter,
                   h % labelEvery == 0 ? QStringLiteral("%1h").arg(h) : QString());
    }
    const QRect totalHead = totalCell(0).translated(0, -line);
    p.drawText(QRect(totalHead.left(), l.heatHeaderTop, totalHead.width(), line), Qt::AlignCenter,
               QStringLiteral("总计"));
    QFont small = plain;
    small.setPointSizeF(plain.pointSizeF() > 0 ? plain.pointSizeF() * 0.9 : 8);
    for (std::size_t d = 0; d < m_days.size(); ++d) {
        const Day& day = m_days[d];
        const int rowTop = l.cellTop + static_cast<int>(d) * l.cellHeight;
        p.setPen(kInk);
        p.drawText(QRect(l.labelLeft, rowTop, l.cellLeft - l.labelLeft - 6, l.cellHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, day.name + QLatin1Char(' ') + day.weekday);
        p.setFont(small);
        for (int h = 0; h < kHours; ++h) {
            const int n = day.counts[static_cast<std::size_t>(h)];
            const QRect cell(l.cellLeft + h * l.cellWidth, rowTop, l.cellWidth, l.cellHeight);
            p.fillRect(cell.adjusted(0, 0, -1, -1), heatColor(n));
            const bool dark = m_max > 0 && static_cast<double>(n) / m_max > 0.6;
            p.setPen(dark ? QColor(Qt::white) : (n > 0 ? kInk : kMuted));
            p.drawText(cell, Qt::AlignCenter, QString::number(n));
        }
        p.setFont(bold);
        const QRect total = totalCell(static_cast<int>(d));
        p.fillRect(total.adjusted(0, 0, -1, -1), kTotalFill);
        p.setPen(kInk);
        p.drawText(total, Qt::AlignCenter, QString::number(day.total));
        p.setFont(plain);
    }
    p.setPen(QPen(kBestColor, 2));
    p.setBrush(Qt::NoBrush);
    for (const plan::BestHour& slot : m_best) {
        if (slot.day < report::kSlotDays) p.drawRect(heatCell(slot.day, slot.hour).adjusted(1, 1, -2, -2));
    }
}

void ReportChart::paintBestHours(QPainter& p, const Layout& l) const {
    if (m_best.empty()) return;
    const QFontMetrics metrics = fontMetrics();
    const QFont plain = font();
    const QFont bold = boldFont(plain);
    const int line = metrics.height() + 6;
    p.setFont(bold);
    p.setPen(kInk);
    p.drawText(l.bestTitle, Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("最佳上架时段（数字为每周同一星期几、同一小时的下架数；格子只计该日期）"));
    p.setFont(plain);
    const QStringList lines = bestLines();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (qsizetype i = 0; i < lines.size() && i < static_cast<qsizetype>(l.bestChips.size()); ++i) {
        const QRect chip = l.bestChips[static_cast<std::size_t>(i)];
        p.setPen(QPen(kBestColor.lighter(150), 1));
        p.setBrush(QColor(0xff, 0xf4, 0xf0));
        p.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), line / 2.0, line / 2.0);
        p.setPen(kInk);
        p.drawText(chip.adjusted(14, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace shelfwatch::gui
