#pragma once

// Removing a storage connection with what this machine keeps of it: the
// caches and sync journals of a WebDAV connection under "Remotes/<name>/"
// go too, but only once nothing in them is the only copy of a change.

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace quillet {

class QuilletFileSystem;
class SyncService;

// The files of the connection's stores whose cached copy holds a change
// the server has not got, or that are in conflict, as the user knows them
// (a document's path, "Templates/a.qlet"); empty for a local folder.
QCoro::Task<QStringList> pendingConnectionChanges(QuilletFileSystem& fileSystem, QString identifier);

// Deletes the connection from the settings and then, once a sync on its way
// has ended and its stores have stopped, the folder of its caches. Callers
// ask pendingConnectionChanges first.
QCoro::Task<> deleteConnectionAndCaches(QuilletFileSystem& fileSystem, SyncService* sync, QString identifier);

}  // namespace quillet
