#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace quillet {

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

// After "Are you sure?" at the anchor, deletes the paths from the store;
// `done` gets every path that went (also when some failed), and the failed
// ones are told through `messages`. Nothing happens when the user declines.
QCoro::Task<> deleteEntities(QWidget* anchor, std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> store,
                             QStringList paths, UserMessages* messages,
                             std::function<void(const QStringList& deleted)> done);

}  // namespace quillet
