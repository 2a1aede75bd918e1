/*
 * Answers the questions of an import by opening a dialog over the importing widget and suspending
 * until the user responds. Most methods take the same path: stop early with an empty or negative
 * answer if the widget is gone, open a dialog, await its result and translate that into the
 * caller's type. The two XPS questions build their alerts through xpsAlert, whose buttons close
 * the dialog with numeric codes that the awaiting method maps to enum values. The widget is held
 * weakly and may disappear between two questions, so each new question has to check it again.
 */
#include <application/dialogs/widget_import_dialogs.h>

#include <application/dialogs/dialog_run.h>
#include <application/dialogs/import_confirmations.h>
#include <application/dialogs/import_pages_dialog.h>
#include <application/dialogs/loading_dialog.h>
#include <application/dialogs/password_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/views/editor/import_file_dialog.h>
#include <async_state/async/detach.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <tov_sysapi/api/export_file.h>

#include <QLabel>
#include <QPushButton>

#include <vector>

namespace quillet {

namespace {

// An alert of paragraphs and buttons; each button closes it with its code.
QPointer<QDialog> xpsAlert(QWidget* parent, const QString& title, const QStringList& paragraphs,
                           const std::vector<std::pair<QPushButton*, int>>& actions) {
  // The dialog takes bare widgets, so the buttons are split from their codes here and keep the
  // caller's order.
  QList<QWidget*> buttons;
  for (const auto& action : actions) buttons << action.first;
  auto* dialog = new ResponsiveAlertDialog(parent, 600, {.title = title, .actions = buttons, .constraints = QSize(520, 2000)},
                                           [&](bool) {
                                             QLabel* text = plainLabel(paragraphs.join(QStringLiteral("\n\n")));
                                             text->setWordWrap(true);
                                             return text;
                                           });
  // done() makes the code the dialog's result, which the awaiting method then reads. The callers
  // use codes from 10 up, clear of QDialog's Rejected (0) and Accepted (1), so a dialog closed
  // without a button cannot match one of them.
  for (const auto& [button, code] : actions) {
    const int result = code;
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
  }
  return dialog;
}

}  // namespace

// Code 11 gives manual and 10 gives skipAll. Any other result, such as 0 from a rejected dialog,
// gives none, the same answer as when the parent is gone.
QCoro::Task<std::optional<OneNoteXpsFallback>> WidgetImportDialogs::askXpsFallback(bool notInstalled, QString fileName) {
  if (!parent_) co_return std::nullopt;
  QPointer<QDialog> dialog = xpsAlert(
      parent_, notInstalled ? QStringLiteral("XPS converter not found") : QStringLiteral("Automatic XPS conversion failed"),
      {notInstalled ? QStringLiteral("The xpstopdf command is not installed or cannot be started.")
                    : QStringLiteral("xpstopdf could not convert “") + fileName + QStringLiteral("”."),
       QStringLiteral("OneNote stores printed documents as XPS files. Quillet needs a PDF version to display these "
                      "printouts."),
       QStringLiteral("Choose “Convert manually” to:\n1. Export the original XPS file.\n2. Convert it to PDF with an "
                      "application of your choice.\n3. Select the converted PDF and continue importing."),
       QStringLiteral("You can also skip every XPS printout and import the rest of the notebook.")},
      {{dialogButton(QStringLiteral("Skip all XPS files"), "skipAllXps"), 10},
       {dialogButton(QStringLiteral("Convert manually"), "convertManually", true), 11}});
  dialog->setObjectName(QStringLiteral("xpsFallbackDialog"));
  auto running = runDialog(dialog);
  const int result = co_await running;
  if (result == 11) co_return OneNoteXpsFallback::manual;
  if (result == 10) co_return OneNoteXpsFallback::skipAll;
  co_return std::nullopt;
}

// Every button closes the dialog, the export one included, so showing it again after an export
// takes another call with exported set. A message, if given, becomes the first paragraph.
QCoro::Task<std::optional<OneNoteManualXpsAction>> WidgetImportDialogs::askManualXpsConversion(
    QString fileName, QString printoutName, bool exported, std::optional<QString> message) {
  if (!parent_) co_return std::nullopt;
  QStringList paragraphs;
  if (message) paragraphs << *message;
  paragraphs << (exported ? QStringLiteral("The XPS export has been opened.")
                          : QStringLiteral("Start by exporting the original XPS file."))
             << QStringLiteral("1. Save “") + printoutName +
                    QStringLiteral(".xps” somewhere you can find it.\n2. Convert that file to PDF outside Quillet.\n3. "
                                   "Return here and choose “Select converted PDF”.")
             << QStringLiteral("Canceling a file picker returns you to this dialog. Skipping this file does not cancel "
                               "the rest of the OneNote import.");
  // Stays disabled until the XPS has been exported, so code 13 cannot come from a click before
  // that.
  QPushButton* select = dialogButton(QStringLiteral("Select converted PDF"), "selectConvertedPdf", true);
  select->setEnabled(exported);
  QPointer<QDialog> dialog = xpsAlert(
      parent_, QStringLiteral("Convert “") + fileName + QStringLiteral("” to PDF"), paragraphs,
      {{dialogButton(QStringLiteral("Skip all XPS files"), "skipAllXps"), 10},
       {dialogButton(QStringLiteral("Skip this file"), "skipXpsFile"), 11},
       {dialogButton(exported ? QStringLiteral("Export XPS again") : QStringLiteral("Export XPS"), "exportXps"), 12},
       {select, 13}});
  dialog->setObjectName(QStringLiteral("manualXpsDialog"));
  auto running = runDialog(dialog);
  switch (co_await running) {
    case 11: co_return OneNoteManualXpsAction::skipFile;
    // Covers the first export too: exported changes only the button's label, not its code.
    case 12: co_return OneNoteManualXpsAction::exportAgain;
    case 13: co_return OneNoteManualXpsAction::selectPdf;
    // Both code 10 and a dialog closed without a button land here, so dismissing this dialog skips
    // all XPS files, while dismissing askXpsFallback gives none.
    default: co_return OneNoteManualXpsAction::skipAll;
  }
}

QCoro::Task<> WidgetImportDialogs::exportXps(QByteArray bytes, QString fileName) {
  QString base = fileName;
  // The extension is passed separately below, so it is cut from the name first: "plan.xps" becomes
  // "plan", and a name without it is kept whole.
  if (base.endsWith(QStringLiteral(".xps"))) base.chop(4);
  auto exporting = exportFile({.bytes = std::move(bytes),
                               .fileName = base,
                               .title = QStringLiteral("Export XPS for manual conversion"),
                               .mimeType = QStringLiteral("application/oxps"),
                               .uti = QStringLiteral("com.microsoft.xps"),
                               .fileExtension = QStringLiteral("xps")});
  co_await exporting;
}

QCoro::Task<std::optional<PickedImportFile>> WidgetImportDialogs::pickPdf(QString title) {
  if (!parent_) co_return std::nullopt;
  // Shared with the error callback, so the string stays valid for as long as either the callback
  // or this coroutine holds it.
  auto failure = std::make_shared<QString>();
  auto picking = pickImportFilesAsync(parent_, {.title = title, .nameFilters = {QStringLiteral("PDF (*.pdf)")}},
                                      [failure](const QString& error) { *failure = error; });
  const std::vector<PickedFile> picked = co_await picking;
  // A picked file wins over a reported error, and only the first one is used. The empty third
  // field means no error.
  if (!picked.empty()) co_return PickedImportFile{picked.front().name, picked.front().bytes, QString()};
  // With no file, the error text separates a failed pick from a cancelled one: a failure returns
  // an entry without bytes but with the text, a cancel returns none.
  if (!failure->isEmpty()) co_return PickedImportFile{QString(), std::nullopt, *failure};
  co_return std::nullopt;
}

// The parent is not owned; the QPointer turns null when the widget is destroyed, which is what
// mounted() and the early returns test.
WidgetImportDialogs::WidgetImportDialogs(QWidget* parent, std::function<void(const QString&)> tell)
    : parent_(parent), tell_(std::move(tell)) {}

QCoro::Task<> WidgetImportDialogs::showError(QString text) {
  // Without a widget the error is dropped and the caller simply continues.
  if (!parent_) co_return;
  auto running = runDialog(new ImportErrorDialog(parent_, text));
  co_await running;
}

// For callers that cannot await: the dialog runs as a detached task, and this returns without
// waiting for the user to close it.
void WidgetImportDialogs::showErrorLater(QString text) {
  detach(showError(std::move(text)), QStringLiteral("show an import error"));
}

// The refused text is handed to the dialog as its error; none asks without one.
QCoro::Task<std::optional<QString>> WidgetImportDialogs::askPassword(std::optional<QString> refused) {
  if (!parent_) co_return std::nullopt;
  const AppLocalizations& texts = AppLocalizations::of(parent_);
  auto asking =
      showPasswordDialog(parent_, {.title = texts.encrypted(), .label = texts.password(), .error = std::move(refused)});
  co_return co_await asking;
}

// Has three answers: none when the widget is gone, true when accepted, and false when the dialog
// closes any other way.
QCoro::Task<std::optional<bool>> WidgetImportDialogs::confirmTemplate(FileMetadata metadata) {
  if (!parent_) co_return std::nullopt;
  auto running =
      runDialog(new ImportConfirmationDialog(parent_, ImportConfirmationDialog::Kind::templ, metadata));
  co_return co_await running == QDialog::Accepted;
}

// Has no third answer, so a missing widget counts as a refusal.
QCoro::Task<bool> WidgetImportDialogs::confirmPack(FileMetadata metadata) {
  if (!parent_) co_return false;
  auto running = runDialog(new ImportConfirmationDialog(parent_, ImportConfirmationDialog::Kind::pack, metadata));
  co_return co_await running == QDialog::Accepted;
}

QCoro::Task<std::optional<NoteDialogCallback>> WidgetImportDialogs::chooseDocumentParts(QStringList pages,
                                                                                      QStringList packs) {
  if (!parent_) co_return std::nullopt;
  QPointer<NoteImportDialog> dialog = new NoteImportDialog(parent_, pages, packs);
  NoteDialogCallback choice;
  // The choice is copied while the dialog reports its acceptance, so nothing has to be read from
  // the dialog after the await. The reference stays valid during the wait because choice lives in
  // the suspended coroutine's frame.
  QObject::connect(dialog, &QDialog::accepted, dialog, [&choice, dialog] { choice = dialog->choice(); });
  auto running = runDialog(dialog.data());
  if (co_await running != QDialog::Accepted) co_return std::nullopt;
  co_return choice;
}

QCoro::Task<std::optional<PageDialogCallback>> WidgetImportDialogs::choosePdfPages(
    std::shared_ptr<PdfPreviews> previews, std::optional<QString> name, bool spreadPages) {
  if (!parent_) co_return std::nullopt;
  auto asking = showImportPagesDialog(parent_, std::move(previews), std::move(name), spreadPages);
  co_return co_await asking;
}

std::unique_ptr<LoadingHandle> WidgetImportDialogs::showLoading() { return showLoadingDialog(parent_); }

void WidgetImportDialogs::tell(QString text) {
  // The callback is optional and defaults to empty; calling an empty std::function would throw.
  if (tell_) tell_(text);
}

const AppLocalizations& WidgetImportDialogs::localizations() const {
  // AppLocalizations::of needs a widget to look up, so once the parent is gone the base class
  // supplies the texts.
  return parent_ ? AppLocalizations::of(parent_) : ImportDialogs::localizations();
}

}  // namespace quillet
