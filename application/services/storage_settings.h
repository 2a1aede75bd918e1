#pragma once

// The two settings the storage services write back: a connection's last
// sync time and the time of the last backup.

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

namespace quillet {

class SettingsCubit;

// Sets the WebDAV connection's lastSynced to now (UTC) and saves.
QCoro::Task<> storeLastSynced(SettingsCubit& settings, QString identifier);
// Sets lastBackup and saves.
QCoro::Task<> storeLastBackup(SettingsCubit& settings, QDateTime at);

}  // namespace quillet
