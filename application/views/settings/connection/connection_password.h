#pragma once

// A WebDAV connection's login password where no keyring runs: the user is
// told so plainly and may keep it for this run only (in memory, never on
// disk), and is asked for it again at the next start.

#include <tov_file_system_api/storage/external_storage.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace quillet {

class SettingsCubit;
class SyncService;

// Whether the user keeps the password of the connection for this run only,
// asked after the credential store was found missing.
QCoro::Task<bool> askToKeepForThisRun(QPointer<QWidget> parent, ExternalStorage connection);

// Stores a new login password of an existing connection; without a keyring
// it asks, and keeps the password for this run when the user agrees. True
// when the password is stored or kept; a refusal of the store throws.
QCoro::Task<bool> storeLoginPassword(QPointer<QWidget> parent, ExternalStorage connection, QString password);

// Asks for the login password of each WebDAV connection that has none for
// this run because no keyring runs, and syncs each one given.
QCoro::Task<> askForRunPasswords(QPointer<QWidget> parent, SettingsCubit* settings, SyncService* sync);

// The connections page's line about a connection's password: kept for this
// run only, or missing for this run; empty otherwise.
QString runPasswordNote(const ExternalStorage& connection, const QObject* context);

}  // namespace quillet
