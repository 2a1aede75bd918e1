#include <application/dialogs/widget_import_dialogs.h>

#include <application/dialogs/dialog_run.h>
#include <application/dialogs/import_confirmations.h>
#include <application/dialogs/import_pages_dialog.h>
#include <application/dialogs/loading_dialog.h>
#include <application/dialogs/password_dialog.h>
#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>

namespace quillet {

WidgetImportDialogs::WidgetImportDialogs(QWidget* parent, std::function<void(const QString&)> tell)
    : parent_(parent), tell_(std::move(tell)) {}

QCoro::Task<> WidgetImportDialogs::showError(QString text) {
  if (!parent_) co_return;
  auto running = runDialog(new ImportErrorDialog(parent_, text));
  co_await running;
}

void WidgetImportDialogs::showErrorLater(QString text) {
  detach(showError(std::move(text)), QStringLiteral("show an import error"));
}

QCoro::Task<std::optional<QString>> WidgetImportDialogs::askPassword() {
  if (!parent_) co_return std::nullopt;
  const AppLocalizations& texts = AppLocalizations::of(parent_);
  auto asking = showPasswordDialog(parent_, {.title = texts.encrypted(), .label = texts.password()});
  co_return co_await asking;
}

QCoro::Task<std::optional<bool>> WidgetImportDialogs::confirmTemplate(FileMetadata metadata) {
  if (!parent_) co_return std::nullopt;
  auto running =
      runDialog(new ImportConfirmationDialog(parent_, ImportConfirmationDialog::Kind::templ, metadata));
  co_return co_await running == QDialog::Accepted;
}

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
  if (tell_) tell_(text);
}

const AppLocalizations& WidgetImportDialogs::localizations() const {
  return parent_ ? AppLocalizations::of(parent_) : ImportDialogs::localizations();
}

}  // namespace quillet
