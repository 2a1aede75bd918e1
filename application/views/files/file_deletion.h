#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace quillet {

class QuilletFileSystem;
class UserMessages;
template <class T>
class TypedDirectoryFileSystem;
class NoteFile;

struct DeletionOutcome {
  QStringList deleted;
  // Paths that could not be deleted, with the first error's text.
  QStringList failed;
  QString firstError;
};

// Deletes each path in turn; a failure does not stop the others, it is
// counted in the outcome.
using PathDeleter = std::function<QCoro::Task<>(QString path)>;
QCoro::Task<DeletionOutcome> deletePaths(QStringList paths, PathDeleter deleter);

// The store a deletion works on: the documents of one connection.
struct DeletionStore {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents;
  // What follows each deleted path out of the settings and the view states
  // (its recent files below it too); none keeps them.
  QuilletFileSystem* fileSystem = nullptr;
  // The connection's identifier, "" for the built-in local storage.
  QString remote;
};

// After "Are you sure?" at the anchor, deletes the paths from the store,
// with their recent-file entries and view states; `done` gets every path
// that went (also when some failed), and the failed ones are told through
// `messages`. Nothing happens when the user declines.
QCoro::Task<> deleteEntities(QWidget* anchor, DeletionStore store, QStringList paths, UserMessages* messages,
                             std::function<void(const QStringList& deleted)> done);

}  // namespace quillet
