#pragma once

// The question before a document of a file version this build does not
// write opens: older ones may lose what changed since, newer ones may hold
// what this build does not know.

#include <quillet_api/models/document/note_data.h>

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace quillet {

// Versions below 0 (none stored) and the ones this build migrates cleanly.
bool isFileVersionSupported(int fileVersion);

// "Breaking changes": the message with both versions, a button that opens
// the migration notes and stays, then Cancel and OK.
class BreakingChangesDialog : public QDialog {
  Q_OBJECT

 public:
  BreakingChangesDialog(int fileVersion, QWidget* parent);

  QPushButton* documentationButton() const { return documentation_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* okButton() const { return ok_; }

 private:
  QPushButton* documentation_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// Shows the dialog over `context`; true only for OK. A dialog closed any
// other way, or destroyed with its window, is a no.
QCoro::Task<bool> confirmFileChanges(QWidget* context, int fileVersion);

// The document when it may open: none without metadata, or when the user
// declines. `storedVersion` is the version its bytes were written with,
// since loading lifts the metadata to the current version.
QCoro::Task<std::optional<NoteData>> checkFileChanges(QWidget* context, NoteData document,
                                                      std::optional<int> storedVersion = std::nullopt);

}  // namespace quillet
