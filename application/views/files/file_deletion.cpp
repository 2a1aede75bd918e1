/*
 * Deletes documents or folders after a confirmation and reports what went and what stayed.
 * deleteEntities asks, then hands the paths to deletePaths with a deleter that runs deleteOne for
 * each, one after the other. The outcome comes back as two lists: the deleted one goes to the
 * callback, and the failed one becomes a single message.
 */
#include <application/views/files/file_deletion.h>

#include <application/api/messages/user_messages.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/services/document_references.h>
#include <async_state/core/failure.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/widgets/kit_texts.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>

#include <QPointer>
#include <QPushButton>

#include <exception>

namespace quillet {

// Both parameters are taken by value because the coroutine's frame must own them while it is
// suspended. With a, b and c where only b throws, deleted is a and c, failed is b and firstError
// is the text of b's error.
QCoro::Task<DeletionOutcome> deletePaths(QStringList paths, PathDeleter deleter) {
  DeletionOutcome outcome;
  for (const QString& path : paths) {
    std::exception_ptr error;
    try {
      auto deleting = deleter(path);
      co_await deleting;
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      // The list is still empty only at the first error, so this test must come before the
      // push_back.
      if (outcome.failed.isEmpty()) outcome.firstError = describeException(error);
      outcome.failed.push_back(path);
      handleFailure(QStringLiteral("delete ") + path, error, FailurePolicy::LogOnly);
    } else {
      outcome.deleted.push_back(path);
    }
  }
  co_return outcome;
}

namespace {

QCoro::Task<> deleteOne(DeletionStore store, QString path) {
  auto deleting = store.documents->deleteAsset(path);
  // An exception here skips the reference removal, so a document that could not be deleted keeps
  // its recent-file entries and view states.
  co_await deleting;
  if (!store.fileSystem) co_return;
  auto forgetting = removeDocumentReferences(*store.fileSystem, AssetLocation({.remote = store.remote, .path = path}));
  co_await forgetting;
}

}  // namespace

QCoro::Task<> deleteEntities(QWidget* anchor, DeletionStore store, QStringList paths, UserMessages* messages,
                             std::function<void(const QStringList& deleted)> done) {
  if (paths.isEmpty() || !store.documents) co_return;
  const AppLocalizations& l = AppLocalizations::of(anchor);
  auto* cancel = dialogButton(KitTexts::cancel(), "deleteCancel");
  auto* confirm = dialogButton(l.delete_(), "deleteConfirm", true);
  auto* dialog = new ResponsiveAlertDialog(anchor ? anchor->window() : nullptr, 600,
                                           {.title = l.areYouSure(), .actions = {cancel, confirm}},
                                           [](bool) -> QWidget* { return nullptr; });
  dialog->setObjectName(QStringLiteral("deleteConfirmation"));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  auto asking = runDialog(dialog);
  if (co_await asking != QDialog::Accepted) co_return;
  auto deleting = deletePaths(paths, [store](QString path) { return deleteOne(store, std::move(path)); });
  const DeletionOutcome outcome = co_await deleting;
  // Runs also when every path failed, then with an empty list, so a callback has to check for that
  // itself.
  if (done) done(outcome.deleted);
  if (!outcome.failed.isEmpty() && messages) {
    messages->show(UserMessage{.text = l.error() + QStringLiteral(": ") + outcome.failed.join(QStringLiteral(", ")) +
                                       QStringLiteral(" (") + outcome.firstError + QStringLiteral(")"),
                               .duration = kReadingDuration});
  }
}

}  // namespace quillet
