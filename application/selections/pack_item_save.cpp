/*
 * Runs the whole save as one coroutine: read the packs, ask for pack and name, read the chosen
 * pack again, confirm a replacement, write. The parent may be deleted while any step waits, so it
 * is checked after the waits that lead to further work. A failure comes back as an error text,
 * while a cancelled save has neither that text nor the saved flag.
 */
#include <application/selections/pack_item_save.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/packs/asset_dialog.h>
#include <application/services/stored_packs.h>
#include <async_state/core/log_sink.h>
#include <application/services/typed_file_systems.h>

#include <QWidget>

namespace quillet {

QCoro::Task<PackItemSaveResult> savePackItem(QuilletFileSystem& fileSystem,
                                             std::shared_ptr<QuilletFileSystem::NoteDataSystem> store,
                                             QWidget* parent, PackItemSave save, QPointer<QDialog>* openDialog) {
  if (!store || !parent) co_return PackItemSaveResult{};
  // The raw parent pointer cannot tell that its widget is gone; this one turns null then.
  QPointer<QWidget> alive(parent);
  std::vector<QuilletFileSystem::PackEntry> packs;
  try {
    auto reading = readStoredPacks(store);
    packs = (co_await reading).packs;
    if (!alive) co_return PackItemSaveResult{};
    if (packs.empty()) {
      // No stored pack yet: the item starts the built-in pack's stored copy.
      auto listing = fileSystem.getCoreAndUserPacks(fileSystem.settings().state().getDefaultRemote());
      auto all = co_await listing;
      if (!alive) co_return PackItemSaveResult{};
      // Only the first listed pack is offered. If there is none either, the dialog opens with an
      // empty list and can give no answer.
      if (!all.empty()) packs.push_back(all.front());
    }
  } catch (const std::exception& error) {
    co_return PackItemSaveResult{.error = QString::fromUtf8(error.what())};
  }
  auto* dialog = new AssetDialog(std::move(packs), save.initialName, parent->window());
  // The caller's pointer is a QPointer too, so it clears itself when the dialog is deleted.
  if (openDialog) *openDialog = dialog;
  auto asking = runDialogReading(dialog, [](AssetDialog& shown) { return shown.answer(); });
  const std::optional<std::optional<AssetDialog::Answer>> answered = co_await asking;
  // Both layers can be empty, the outer for the dialog's run and the inner for its answer; either
  // one counts as cancelled.
  if (!alive || !answered || !*answered) co_return PackItemSaveResult{};
  const AssetDialog::Answer answer = **answered;
  const QString namespace_ = answer.location.namespace_();
  const QString name = answer.location.key();
  try {
    // Read afresh, as the pack may have changed while the dialog was open; writing the listed copy
    // would undo that change.
    auto reading = store->getFile(namespace_);
    std::optional<NoteData> pack = co_await reading;
    if (!alive) co_return PackItemSaveResult{};
    // The built-in pack is not stored yet: its listed copy becomes the stored one.
    if (!pack) pack = answer.pack;
    // The names come from the fresh pack, so an item added in the meantime is also asked about.
    if (save.names(*pack).contains(name)) {
      auto confirming = confirmReplace(parent->window(), save.replaceQuestion(name), save.questionName);
      const bool replace = co_await confirming;
      if (!alive || !replace) co_return PackItemSaveResult{};
    }
    auto writing = store->updateFile(namespace_, save.write(*pack, name));
    co_await writing;
  } catch (const std::exception& error) {
    logLine(LogLevel::Warning, QStringLiteral("A pack item could not be saved"), QString::fromUtf8(error.what()));
    co_return PackItemSaveResult{.error = QString::fromUtf8(error.what())};
  }
  co_return PackItemSaveResult{.saved = true};
}

}  // namespace quillet
