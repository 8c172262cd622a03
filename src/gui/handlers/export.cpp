// Export of the result table to an Excel workbook.
#include "gui/dialogs.h"
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "report/excel_export.h"
#include "text/gbk_text.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace shelfwatch::gui::handlers {

QString workbookFileName(const QString& chosen) {
    const QString suffix = QFileInfo(chosen).suffix();
    if (suffix.compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0) return chosen;
    if (suffix.compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0) return chosen + QLatin1Char('x');
    return chosen + QStringLiteral(".xlsx");
}


void onExportClicked(GuiContext& ctx) {
    // What is written is an xlsx workbook, so that is the one type offered and
    // the file ends in .xlsx: Excel warns when a name's extension and the
    // format differ. A name typed as .xls is taken as meant for the workbook.
    // The dialog adds the suffix to a name typed without one, so its own
    // question about replacing a file concerns the name written.
    const QString chosen = dialogs::saveFileName(&ctx.window, QStringLiteral("导出"), QString(),
                                                 QStringLiteral("excel文件(*.xlsx)"), QStringLiteral("xlsx"));
    if (chosen.isEmpty()) return;
    const QString file = workbookFileName(chosen);
    // A name the dialog did not ask about ("a.xls" written as "a.xlsx") is
    // never replaced without a question.
    if (!dialogs::mayWriteChangedName(&ctx.window, chosen, file)) return;

    ctx.walk.panel.setStatus(text::gbk("正在导出数据，请稍后。"));
    ctx.walk.panel.processEvents();
    const std::filesystem::path path(file.toStdU16String());
    const report::ExportResult result =
        report::exportResultTable(ctx.walk.table, false, path, ctx.walk.clock, ctx.walk.panel);
    // A failure has shown its own message naming the path and the cause.
    if (result.ok) {
        dialogs::showMessage(&ctx.window, fromGbk(report::exportDoneMessage(path)));
    }
}

}  // namespace shelfwatch::gui::handlers
