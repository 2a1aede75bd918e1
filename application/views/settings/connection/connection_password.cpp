/*
 * Gets a WebDAV login password into the password storage, or keeps it for the run when no keyring
 * is there. storeLoginPassword asks the user only after a write has failed for want of a keyring.
 * askForRunPasswords first collects the connections that still wait for a password, then asks for
 * them one after another. runPasswordNote puts the same storage state into a line of text. Dialogs
 * suspend these coroutines, so the parent is held as a QPointer.
 */
#include <application/views/settings/connection/connection_password.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/password_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/services/sync_service.h>
#include <application/views/settings/connection/connection_alerts.h>
#include <async_state/core/log_sink.h>
#include <material_vireo/widgets/kit_texts.h>
#include <tov_file_system/models/password_storage.h>

#include <vector>

namespace quillet {

QCoro::Task<bool> askToKeepForThisRun(QPointer<QWidget> parent, ExternalStorage connection) {
  const AppLocalizations& l = AppLocalizations::of(parent);
  auto asking = showConnectionAlert(parent, {.title = l.noKeyringTitle(),
                                             .text = l.noKeyringMessage(connection.label()),
                                             .yes = l.keepForThisRun(),
                                             .no = KitTexts::cancel(),
                                             .objectName = "noKeyring"});
  const bool keep = co_await asking;
  co_return keep;
}

QCoro::Task<bool> storeLoginPassword(QPointer<QWidget> parent, ExternalStorage connection, QString password) {
  bool keyringMissing = false;
  try {
    auto writing = passwordStorage()->write(connection, password);
    co_await writing;
    co_return true;
  } catch (const KeyringUnavailableError&) {
    // C++ allows no co_await inside a handler, so it only sets this flag and the question follows
    // below. Other exceptions are not caught and reach the awaiting caller.
    keyringMissing = true;
  }
  if (!keyringMissing || !parent) co_return false;
  auto asking = askToKeepForThisRun(parent, connection);
  if (!co_await asking) co_return false;
  passwordStorage()->keepForThisRun(connection, password);
  co_return true;
}

QCoro::Task<> askForRunPasswords(QPointer<QWidget> parent, SettingsCubit* settings, SyncService* sync) {
  std::vector<ExternalStorage> waiting;
  for (const ExternalStorage& connection : settings->state().connections()) {
    if (!connection.is<DavRemoteStorage>()) continue;
    // The value read is dropped: waitsForPassword decides, and it is asked only once the read has
    // ended.
    auto reading = passwordStorage()->read(connection);
    co_await reading;
    if (passwordStorage()->waitsForPassword(connection.identifier())) waiting.push_back(connection);
  }
  for (const ExternalStorage& connection : waiting) {
    if (!parent) co_return;
    const AppLocalizations& l = AppLocalizations::of(parent);
    auto asking = showPasswordDialog(parent, {.title = l.connectionPasswordTitle(connection.label()),
                                              .label = l.password(),
                                              .warning = l.connectionPasswordForThisRun()});
    const std::optional<QString> password = co_await asking;
    if (!password) {
      logLine(LogLevel::Info, QStringLiteral("No password for this run for the connection ") + connection.identifier());
      // A cancelled dialog skips this connection only; the next one is still asked for.
      continue;
    }
    // Kept before the sync starts, so that the sync can find it. The next dialog waits until that
    // sync has ended.
    passwordStorage()->keepForThisRun(connection, *password);
    if (sync) {
      auto syncing = sync->syncRemote(connection.identifier());
      co_await syncing;
    }
  }
}

QString runPasswordNote(const ExternalStorage& connection, const QObject* context) {
  if (!connection.is<DavRemoteStorage>()) return QString();
  const AppLocalizations& l = AppLocalizations::of(context);
  if (passwordStorage()->isKeptForThisRun(connection.identifier())) return l.passwordKeptForThisRun();
  if (passwordStorage()->waitsForPassword(connection.identifier())) return l.passwordNeededForThisRun();
  return QString();
}

}  // namespace quillet
