// Every modal dialog of the program goes through here: message boxes (title
// "信息：", one OK button), input boxes (prompt, one line, OK and Cancel) and the
// file dialogs. Tests switch on scripting so no dialog ever blocks: messages are
// recorded instead of shown, and input boxes and file dialogs take the next
// queued answer (an exhausted queue cancels). Headless runs (task mode without a
// display) write messages to standard error and cancel input boxes.
// Call from the window thread; the script itself is thread-safe.
#pragma once

#include <QIdentityProxyModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QFileDialog;
class QInputDialog;
class QMessageBox;
class QWidget;

namespace shelfwatch::gui::dialogs {

void showMessage(QWidget* parent, const QString& text);
// The box showMessage shows, unshown and owned by the caller. It is never
// narrower than kMessageMinimumWidth: the toolkit sizes a box to its text,
// and a short one ("已完成。") left the window manager too little room for the
// title "信息：" beside its own buttons.
inline constexpr int kMessageMinimumWidth = 240;
QMessageBox* createMessageBox(QWidget* parent, const QString& text);

// The box of askYesNoCancel (`withCancel`) or askYesNo, unshown and owned by
// the caller.
QMessageBox* createQuestionBox(QWidget* parent, const QString& text, bool withCancel);
// A question with the buttons 是, 否 and 取消 (title "信息："). Closing the box
// answers Cancel; so do scripted and headless runs with no answer queued.
enum class Answer { Yes, No, Cancel };
Answer askYesNoCancel(QWidget* parent, const QString& text);
// A question with the buttons 是 and 否, 否 the default (title "信息："): true
// for 是. Scripted runs take the next queued answer (none, or one that is not
// Yes, is 否) and record the text among shownQuestions.
bool askYesNo(QWidget* parent, const QString& text);
// nullopt when the user cancels.
std::optional<QString> askText(QWidget* parent, const QString& prompt, const QString& initial);
// The chosen file, or an empty text when the user cancels.
// The input box askText shows, unshown and owned by the caller: its pre-filled
// text is not selected and the cursor stands at its end, so typing completes a
// pre-filled address instead of replacing it.
QInputDialog* createTextInputDialog(QWidget* parent, const QString& prompt, const QString& initial);
// `defaultSuffix` (without the dot) is added by the dialog to a name typed
// without one, before it asks whether to replace an existing file.
QString saveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                     const QString& defaultSuffix = {});
QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                     const QString& filter);
// "<file> 已存在。要替换它吗？", with the system's separators.
QString overwriteQuestion(const QString& file);
// Whether `written` may be written: the program changed the name the save
// dialog answered (`chosen`, whose replacement the dialog already asked about)
// and a file stands under the changed name, so the user is asked first.
bool mayWriteChangedName(QWidget* parent, const QString& chosen, const QString& written);

// The toolkit's own file dialog (where the system offers none) shows its files
// through this: the dates column in the program's locale, where the toolkit
// takes the system's ("13 Dec 2026" under an English system).
class LocaleDatesModel final : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// The toolkit's file dialog as saveFileName and openFileName show it, unshown
// and owned by the caller: its list opens in detail view at a size where the
// name, size, type and date columns read whole, each as wide as its texts.
QFileDialog* createFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter, bool save);

// Shows `dialog` modally and returns its result. Scripted runs record its object
// name instead and answer QDialog::Rejected at once, as if it had been closed.
int runModal(QDialog& dialog);

// Headless: no dialog is shown; messages go to standard error.
void setHeadless(bool headless);
bool isHeadless();

// The test script.
void setScripted(bool scripted);
bool isScripted();
void setNextInput(std::optional<QString> answer);  // nullopt answers Cancel
void setNextFileName(const QString& fileName);     // "" answers Cancel
void setNextAnswer(Answer answer);                 // for askYesNoCancel
QStringList shownMessages();                       // in order, since the last reset
QStringList shownPrompts();
QStringList shownQuestions();    // the texts askYesNoCancel asked, in order
QStringList shownWindows();      // object names given to runModal
QStringList shownFileFilters();  // the filters of the file dialogs asked, in order
// Called with each dialog a scripted runModal takes, before it answers, so a
// test can press its buttons; none after a reset.
void setModalStandIn(std::function<void(QDialog&)> standIn);
void resetScript();

}  // namespace shelfwatch::gui::dialogs
