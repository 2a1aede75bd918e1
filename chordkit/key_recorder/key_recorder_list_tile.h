#pragma once

#include <chordkit/key_recorder/key_recorder.h>
#include <chordkit/shortcut_manager/single_activator.h>

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QAbstractButton;

namespace quillet {

// The settings row of one shortcut: its name, a chip with its combination and,
// when a reset is offered, a reset button. Tapping the row records a new
// combination; the row shows it once its owner calls setActivator.
//
// With `conflictOf`, a recorded combination that another shortcut already uses
// is not reported at once: the row names that shortcut and offers to swap
// (reported through `onSwap`, or `onRecorded` without one) or to cancel.
class KeyRecorderListTile : public QWidget {
 public:
  using OnRecorded = KeyRecorder::OnRecorded;

  struct Options {
    QColor recordingColor = QColor(0xFF, 0x52, 0x52);
    QColor recordingTextColor = QColor(Qt::white);
    std::function<void()> onReset;
    // The reset button's icon, drawn like the program's others; none: the
    // style's own (never the system theme's, which may be a colour emoji).
    QIcon resetIcon;
    // The name of the shortcut already bound to a combination, empty for none.
    std::function<QString(const SingleActivator&)> conflictOf;
    OnRecorded onSwap;
  };

  KeyRecorderListTile(SingleActivator activator, OnRecorded onRecorded, QString title, Options options,
                      QWidget* parent = nullptr);
  KeyRecorderListTile(SingleActivator activator, OnRecorded onRecorded, QString title, QWidget* parent = nullptr);

  const SingleActivator& activator() const { return activator_; }
  void setActivator(SingleActivator activator);

  KeyRecorder& recorder() const { return *recorder_; }
  bool isRecording() const { return recorder_->isRecording(); }
  // Shown while the row records.
  bool isSelected() const { return recorder_->isRecording(); }
  // The combination recorded but held back for a conflict, if any.
  const std::optional<SingleActivator>& pendingConflict() const { return pending_; }

  // Parts of the current content, found by their object names.
  QLabel* chip() const;
  QAbstractButton* resetButton() const;
  QAbstractButton* swapButton() const;
  QAbstractButton* cancelButton() const;
  QLabel* conflictLabel() const;

 private:
  void recorded(const SingleActivator& activator);
  QWidget* build(bool recording, std::function<void()> toggle);

  SingleActivator activator_;
  OnRecorded onRecorded_;
  QString title_;
  Options options_;
  std::optional<SingleActivator> pending_;
  QString pendingName_;
  KeyRecorder* recorder_;
};

}  // namespace quillet
