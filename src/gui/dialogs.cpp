#include "gui/dialogs.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QStyle>
#include <QTime>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace shelfwatch::gui::dialogs {
namespace {

struct Script {
    std::mutex mutex;
    bool scripted = false;
    bool headless = false;
    struct Input {
        bool cancel = false;
        QString text;
    };
    std::deque<Input> inputs;
    std::deque<QString> fileNames;
    std::deque<Answer> answers;
    QStringList messages;
    QStringList questions;
    QStringList prompts;
    QStringList windows;
    QStringList filters;
    std::function<void(QDialog&)> modalStandIn;
};

Script& script() {
    static Script instance;
    return instance;
}

QString messageTitle() { return QStringLiteral("信息："); }

// nullopt: not scripted, show the real dialog.
std::optional<QString> scriptedFileName(const QString& caption, const QString& filter) {
    Script& s = script();
    std::lock_guard lock(s.mutex);
    if (!s.scripted && !s.headless) return std::nullopt;
    s.prompts.append(caption);
    s.filters.append(filter);
    if (s.fileNames.empty()) return QString();
    QString name = s.fileNames.front();
    s.fileNames.pop_front();
    return name;
}

// The toolkit's input box selects its whole text each time it is shown; this
// one leaves the cursor after the pre-filled text instead.
class TextInputDialog final : public QInputDialog {
  public:
    using QInputDialog::QInputDialog;

    void setVisible(bool visible) override {
        QInputDialog::setVisible(visible);
        if (!visible) return;
        if (auto* edit = findChild<QLineEdit*>()) {
            edit->deselect();
            edit->end(false);
        }
    }
};

// The file dialog as the static helpers show it, with the dates in the
// program's locale when it is the toolkit's own dialog.
// The folder of the file last chosen in a file dialog this session.
QString& lastFolder() {
    static QString folder;
    return folder;
}

// Where a file dialog opens when the caller names no folder: the folder of the
// file chosen last, else the user's documents. Never the current folder, which
// for an installed program is where it is installed (on Windows under Program
// Files, where a standard user cannot write).
QString startFolder(const QString& directory) {
    if (!directory.isEmpty()) return directory;
    if (!lastFolder().isEmpty() && QDir(lastFolder()).exists()) return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) return documents;
    return QDir::homePath();
}

QString runFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                      const QString& filter, QFileDialog::AcceptMode mode, const QString& defaultSuffix) {
    std::unique_ptr<QFileDialog> dialog(
        createFileDialog(parent, caption, directory, filter, mode == QFileDialog::AcceptSave));
    dialog->setDefaultSuffix(defaultSuffix);
    if (dialog->exec() != QDialog::Accepted) return {};
    // The toolkit answers with "/" on every system; what the program shows and
    // writes uses the system's own separators (C:\Users\...).
    const QString file = QDir::toNativeSeparators(dialog->selectedFiles().value(0));
    if (!file.isEmpty()) lastFolder() = QFileInfo(file).absolutePath();
    return file;
}

// The file list's columns after the name: size, type, date.
constexpr int kFileColumns = 4;

}  // namespace

QFileDialog* createFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter, bool save) {
    auto* dialog = new QFileDialog(parent, caption, startFolder(directory), filter);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setProxyModel(new LocaleDatesModel(dialog));
    dialog->setViewMode(QFileDialog::Detail);
    // The toolkit's own dialog (where the system offers none): the size, type
    // and date columns take the width of their texts as the folder loads, and
    // the window opens wide enough for them beside a name column of 30
    // characters, so "2026/12/13 19:07" and "xlsx 文件" are never cut.
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        for (int c = 1; c < kFileColumns; ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        const QFontMetrics metrics(tree->font());
        const int padding =
            2 * metrics.averageCharWidth() + 2 * tree->style()->pixelMetric(QStyle::PM_HeaderMargin);
        const QString samples[kFileColumns] = {
            QString(30, QLatin1Char('w')), QStringLiteral("1023.9 KiB"),
            QStringLiteral("xlsx 文件 Excel 工作表"),
            QLocale().toString(QDateTime(QDate(2026, 12, 31), QTime(23, 59)), QLocale::ShortFormat)};
        int columns = 0;
        for (const QString& sample : samples) columns += metrics.horizontalAdvance(sample) + padding;
        // Beside the list: the sidebar of places, the frames and the margins.
        auto* sidebar = dialog->findChild<QWidget*>(QStringLiteral("sidebar"));
        const int beside =
            (sidebar != nullptr ? sidebar->sizeHint().width() : 0) + 8 * metrics.averageCharWidth();
        const QSize hint = dialog->sizeHint();
        dialog->resize(std::max(hint.width(), columns + beside),
                       std::max(hint.height(), 26 * metrics.height()));
    }
    return dialog;
}

QVariant LocaleDatesModel::data(const QModelIndex& index, int role) const {
    // Column 3 of the file system model: the date the file was last changed.
    constexpr int kDateColumn = 3;
    if (role == Qt::DisplayRole && index.column() == kDateColumn) {
        if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
            return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        }
    }
    return QIdentityProxyModel::data(index, role);
}

QInputDialog* createTextInputDialog(QWidget* parent, const QString& prompt, const QString& initial) {
    auto* dialog = new TextInputDialog(parent);
    dialog->setWindowTitle(messageTitle());
    dialog->setLabelText(prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextValue(initial);
    return dialog;
}

void showMessage(QWidget* parent, const QString& text) {
    Script& s = script();
    {
        std::lock_guard lock(s.mutex);
        if (s.scripted) {
            s.messages.append(text);
            return;
        }
        if (s.headless) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            return;
        }
    }
    std::unique_ptr<QMessageBox> box(createMessageBox(parent, text));
    box->exec();
}

QMessageBox* createMessageBox(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, messageTitle(), text, QMessageBox::Ok, parent);
    // The box takes its width from its layout's minimum, which a spacer across
    // the bottom row raises; its own minimum width would be overridden.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(kMessageMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

QMessageBox* createQuestionBox(QWidget* parent, const QString& text, bool withCancel) {
    QMessageBox* box = createMessageBox(parent, text);
    box->setIcon(QMessageBox::Question);
    if (withCancel) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::Cancel);
    } else {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    }
    return box;
}

Answer askYesNoCancel(QWidget* parent, const QString& text) {
    Script& s = script();
    {
        std::lock_guard lock(s.mutex);
        if (s.scripted || s.headless) {
            s.questions.append(text);
            if (s.answers.empty()) return Answer::Cancel;
            const Answer answer = s.answers.front();
            s.answers.pop_front();
            return answer;
        }
    }
    std::unique_ptr<QMessageBox> box(createQuestionBox(parent, text, true));
    switch (box->exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

bool askYesNo(QWidget* parent, const QString& text) {
    Script& s = script();
    {
        std::lock_guard lock(s.mutex);
        if (s.scripted || s.headless) {
            s.questions.append(text);
            if (s.answers.empty()) return false;
            const Answer answer = s.answers.front();
            s.answers.pop_front();
            return answer == Answer::Yes;
        }
    }
    std::unique_ptr<QMessageBox> box(createQuestionBox(parent, text, false));
    return box->exec() == QMessageBox::Yes;
}

std::optional<QString> askText(QWidget* parent, const QString& prompt, const QString& initial) {
    Script& s = script();
    {
        std::lock_guard lock(s.mutex);
        if (s.scripted || s.headless) {
            s.prompts.append(prompt);
            if (s.headless && !s.scripted) {
                std::fprintf(stderr, "%s\n", prompt.toLocal8Bit().constData());
            }
            if (s.inputs.empty()) return std::nullopt;
            const Script::Input answer = s.inputs.front();
            s.inputs.pop_front();
            if (answer.cancel) return std::nullopt;
            return answer.text;
        }
    }
    std::unique_ptr<QInputDialog> dialog(createTextInputDialog(parent, prompt, initial));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    return dialog->textValue();
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                     const QString& defaultSuffix) {
    if (std::optional<QString> name = scriptedFileName(caption, filter)) return *name;
    return runFileDialog(parent, caption, directory, filter, QFileDialog::AcceptSave, defaultSuffix);
}

QString overwriteQuestion(const QString& file) {
    return QStringLiteral("%1 已存在。\n要替换它吗？").arg(QDir::toNativeSeparators(file));
}

bool mayWriteChangedName(QWidget* parent, const QString& chosen, const QString& written) {
    if (written == chosen || !QFileInfo::exists(written)) return true;
    return askYesNo(parent, overwriteQuestion(written));
}

QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                     const QString& filter) {
    if (std::optional<QString> name = scriptedFileName(caption, filter)) return *name;
    return runFileDialog(parent, caption, directory, filter, QFileDialog::AcceptOpen, {});
}

int runModal(QDialog& dialog) {
    bool scripted = false;
    std::function<void(QDialog&)> standIn;
    {
        Script& s = script();
        std::lock_guard lock(s.mutex);
        scripted = s.scripted;
        if (scripted) {
            s.windows.append(dialog.objectName());
            standIn = s.modalStandIn;
        }
    }
    if (!scripted) return dialog.exec();
    // Outside the lock: the buttons it presses may ask the script again.
    if (standIn) standIn(dialog);
    return QDialog::Rejected;
}

void setHeadless(bool headless) {
    std::lock_guard lock(script().mutex);
    script().headless = headless;
}

bool isHeadless() {
    std::lock_guard lock(script().mutex);
    return script().headless;
}

void setScripted(bool scripted) {
    std::lock_guard lock(script().mutex);
    script().scripted = scripted;
}

bool isScripted() {
    std::lock_guard lock(script().mutex);
    return script().scripted;
}

void setNextInput(std::optional<QString> answer) {
    std::lock_guard lock(script().mutex);
    script().inputs.push_back({!answer.has_value(), answer.value_or(QString())});
}

void setNextFileName(const QString& fileName) {
    std::lock_guard lock(script().mutex);
    script().fileNames.push_back(fileName);
}

QStringList shownMessages() {
    std::lock_guard lock(script().mutex);
    return script().messages;
}

void setNextAnswer(Answer answer) {
    std::lock_guard lock(script().mutex);
    script().answers.push_back(answer);
}

QStringList shownQuestions() {
    std::lock_guard lock(script().mutex);
    return script().questions;
}

QStringList shownPrompts() {
    std::lock_guard lock(script().mutex);
    return script().prompts;
}

QStringList shownWindows() {
    std::lock_guard lock(script().mutex);
    return script().windows;
}

QStringList shownFileFilters() {
    std::lock_guard lock(script().mutex);
    return script().filters;
}

void setModalStandIn(std::function<void(QDialog&)> standIn) {
    std::lock_guard lock(script().mutex);
    script().modalStandIn = std::move(standIn);
}

void resetScript() {
    Script& s = script();
    std::lock_guard lock(s.mutex);
    s.inputs.clear();
    s.fileNames.clear();
    s.answers.clear();
    s.messages.clear();
    s.questions.clear();
    s.prompts.clear();
    s.windows.clear();
    s.filters.clear();
    s.modalStandIn = nullptr;
}

}  // namespace shelfwatch::gui::dialogs
