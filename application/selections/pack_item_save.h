#pragma once

// Saving one item (a tool bar, a tool preset) into a stored pack of the
// default connection: the user picks the pack and the name, is asked before
// an item of that name is replaced, and the pack is written back.

#include <application/services/quillet_file_system.h>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace quillet {

struct PackItemSave {
  QString initialName;
  // The names of the items of this kind the pack already holds.
  std::function<QStringList(const NoteData&)> names;
  // The pack with the item written under the name.
  std::function<NoteData(const NoteData&, const QString&)> write;
  // The question before an item of that name is replaced.
  std::function<QString(const QString&)> replaceQuestion;
  // The question's object name, for tests and the real-window checks.
  QString questionName;
};

struct PackItemSaveResult {
  bool saved = false;
  // Why it was not saved; empty when the user cancelled.
  QString error;
};

// Without a stored pack the item starts a stored copy of the built-in pack.
// The dialogs open over parent's window; a parent deleted meanwhile ends the
// save as cancelled. openDialog, when given, holds the dialog while it is open.
QCoro::Task<PackItemSaveResult> savePackItem(QuilletFileSystem& fileSystem,
                                             std::shared_ptr<QuilletFileSystem::NoteDataSystem> store,
                                             QWidget* parent, PackItemSave save,
                                             QPointer<QDialog>* openDialog = nullptr);

}  // namespace quillet
