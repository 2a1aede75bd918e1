/*
 * Takes a request to delete a connection through its checks, the confirmation and the removal, in
 * one coroutine. Everything comes from the settings environment of `parent`: without settings or a
 * known identifier it ends with false before asking anything. Unsynchronised changes block the
 * deletion before the question is put. `parent` is a QPointer and is tested after the waits that
 * lead to more work on it.
 */
#include <application/views/settings/connection/connection_deletion.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/services/connection_removal.h>
#include <application/views/settings/connection/connection_alerts.h>
#include <application/views/settings/settings_environment.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/snack_bar.h>

namespace quillet {

namespace {

constexpr int kShownFiles = 5;
constexpr int kMessageMs = 8000;

}  // namespace

QCoro::Task<bool> deleteConnectionAsked(QPointer<QWidget> parent, QString identifier) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(parent);
  if (!environment || !environment->settings) co_return false;
  SettingsCubit* settings = environment->settings;
  // A copy, so the label can still be used after the waits below.
  const std::optional<ExternalStorage> connection = settings->state().getRemote(identifier);
  if (!connection) co_return false;
  const AppLocalizations& l = AppLocalizations::of(parent);
  QuilletFileSystem* fileSystem = environment->fileSystem;
  if (fileSystem) {
    // The caches go with the connection: not while one holds the only copy of an edit.
    auto checking = pendingConnectionChanges(*fileSystem, identifier);
    const QStringList pending = co_await checking;
    if (!parent) co_return false;
    if (!pending.isEmpty()) {
      // With seven pending files the message names the first five and ends in an ellipsis; with
      // exactly five there is none.
      QString files = QStringList(pending.mid(0, kShownFiles)).join(QStringLiteral(", "));
      if (pending.size() > kShownFiles) files += QStringLiteral(", …");
      auto telling = showConnectionAlert(parent, {.title = l.deleteConnection(),
                                                  .text = l.connectionHasPendingChanges(connection->label(), files),
                                                  .yes = KitTexts::ok(),
                                                  .objectName = "connectionHasPendingChanges"});
      co_await telling;
      co_return false;
    }
  }
  auto asking = showDeleteConnectionDialog(parent, connection->label());
  const bool confirmed = co_await asking;
  if (!confirmed || !parent) co_return false;
  try {
    // Without a file system there are no caches to clear, so only the settings entry is deleted.
    if (fileSystem) {
      auto deleting = deleteConnectionAndCaches(*fileSystem, environment->sync, identifier);
      co_await deleting;
    } else {
      auto deleting = settings->deleteRemote(identifier);
      co_await deleting;
    }
  } catch (const std::exception& e) {
    // The widget may have gone during the deletion; the result is false either way.
    if (parent) showSnackBar(parent, QString::fromUtf8(e.what()), kMessageMs);
    co_return false;
  }
  co_return true;
}

}  // namespace quillet
