#include "report/excel_export.h"

#include "report/listing_stats.h"
#include "report/workbook_writer.h"
#include "text/gbk_text.h"

#include "sys/paths.h"

#include <system_error>

namespace shelfwatch::report {
namespace {

// Worksheet 2: hours "1".."24" across B..Y, one row per day with the date text
// and weekday in A. When the statistics cannot run the sheet stays empty.
void writeStatisticsSheet(WorkbookWriter& workbook, int sheet, const table::ResultTable& table,
                          const item::Clock& clock) {
    ListingStats stats;
    if (!stats.open()) return;
    stats.loadFromResultTable(table);
    const SlotGrid grid = computeSlotGrid(stats, clock);
    for (int h = 1; h <= kSlotHours; ++h) workbook.text(sheet, 0, h, std::to_string(h));
    for (int d = 0; d < kSlotDays; ++d) {
        const item::DateTime day = item::addDays(grid.today, d);
        const std::size_t row = static_cast<std::size_t>(d) + 1;
        workbook.text(sheet, row, 0, item::dateTimeText(day) + " " + weekdayName(day));
        for (int h = 0; h < kSlotHours; ++h)
            workbook.text(sheet, row, h + 1, std::to_string(grid.counts[d][h]));
    }
    stats.close();
}

std::string failure(const std::filesystem::path& path, const std::string& causeGbk) {
    return text::gbk("导出失败：") + pathText(path) + "\r\n" + causeGbk;
}

}  // namespace

std::string pathText(const std::filesystem::path& path) {
    return text::utf8ToGbkReplacing(sys::pathToUtf8(path));
}

std::string exportDoneMessage(const std::filesystem::path& path) {
    return text::gbk("完成操作\r\n") + pathText(path);
}

ExportResult writeWorkbook(const table::ResultTable& table, const std::filesystem::path& path,
                           const item::Clock& clock, const WorkbookHooks& hooks) {
    ExportResult result;
    auto fail = [&](const std::string& cause) {
        result.ok = false;
        result.error = failure(path, cause);
        return result;
    };

    const std::filesystem::path target = sys::absolutePath(path);
    std::error_code ec;
    const std::filesystem::path folder = target.parent_path();
    if (path.empty() || target.filename().empty()) return fail(text::gbk("文件名为空"));
    if (!std::filesystem::is_directory(folder, ec)) return fail(text::gbk("文件夹不存在"));
    if (std::filesystem::is_directory(target, ec)) return fail(text::gbk("目标是一个文件夹"));

    WorkbookWriter workbook(target);
    const int sheet1 = workbook.addSheet();
    const int sheet2 = workbook.addSheet();
    const int columns = table.columnCount();
    for (int c = 0; c < columns; ++c) workbook.text(sheet1, 0, c, table.columnTitle(c) + "a");
    for (int r = 0; r < table.rowCount() && workbook.error().empty(); ++r) {
        if (hooks.perRow) hooks.perRow();
        const table::ItemRecord row = table.row(r);
        for (int c = 0; c < columns && c < table::kColumnCount; ++c) {
            workbook.text(sheet1, static_cast<std::size_t>(r) + 1, c,
                          text::replaceAll(row.field(c), "\r\n", " "));
        }
    }
    writeStatisticsSheet(workbook, sheet2, table, clock);
    if (hooks.beforeSave) hooks.beforeSave();
    if (!workbook.finish()) return fail(text::utf8ToGbk(workbook.error()));
    result.ok = true;
    return result;
}

ExportResult exportResultTable(const table::ResultTable& table, bool quiet, const std::filesystem::path& path,
                               const item::Clock& clock, panel::MainPanel& panel) {
    WorkbookHooks hooks;
    hooks.perRow = [&panel] { panel.processEvents(); };
    hooks.beforeSave = [&panel] { panel.setStatus(""); };
    const ExportResult result = writeWorkbook(table, path, clock, hooks);
    if (!result.ok) {
        // "Exporting, please wait" must not outlive a failed export.
        panel.setStatus("");
        if (!quiet) panel.showMessage(result.error);
    }
    return result;
}

}  // namespace shelfwatch::report
