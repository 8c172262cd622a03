// The report part of the analysis window, as a port: the window computes the
// statistics and hands every finished report here; the view shows it. Two
// implementations, picked by the build: the report page res/b.html in Qt
// WebEngine, which receives the report through its script functions
// (web_views.cpp), and a painted chart, heatmap and table with a button that
// opens the same page, data included, in the system browser (native_views.cpp).
// Window thread only.
#pragma once

#include "report/listing_stats.h"
#include "report/report_page.h"

#include "plan/best_hours.h"
#include <QObject>

#include <filesystem>
#include <vector>

class QWidget;

namespace shelfwatch::gui {

// One report as the views take it: the page texts, the grid they were built
// from and the best hours marked on it.
struct ShownReport {
    report::Report report;
    report::SlotGrid grid;
    std::vector<plan::BestHour> best;
    // Where a view that writes the whole report as a page puts it (the data
    // directory); empty: the system's temporary folder.
    std::filesystem::path outputDir;
};

class ReportView : public QObject {
    Q_OBJECT

  public:
    // A view of the build's kind with its widget inside `parent`, for the report
    // page `page` (res/b.html: shown, or the base of the page written out).
    static ReportView* create(QWidget* parent, const std::filesystem::path& page);

    virtual QWidget* widget() const = 0;
    // True once the view can show a report; reports given earlier wait for it.
    virtual bool isReady() const = 0;
    virtual void showReport(const ShownReport& shown) = 0;
    // The window is going: nothing of the report keeps running or waiting.
    virtual void blank() = 0;

  signals:
    void ready();

  protected:
    using QObject::QObject;
};

}  // namespace shelfwatch::gui
