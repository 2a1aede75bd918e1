#pragma once

#include <chordkit/shortcut_manager/single_activator.h>

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quillet {

// Captures the next key combination the user presses. What it shows comes
// from the builder, asked again whenever recording starts or stops; the
// builder's `toggle` starts or stops recording. While recording, every key
// event that reaches the recorder is its own: modifiers pressed alone build up
// the combination, the first other key press is recorded and ends recording.
// Otherwise key events pass on untouched. Losing the focus does not stop
// recording; the combination is only reported, never applied here.
class KeyRecorder : public QWidget {
 public:
  using OnRecorded = std::function<void(const SingleActivator&)>;
  using Builder = std::function<QWidget*(bool recording, std::function<void()> toggle)>;

  KeyRecorder(OnRecorded onRecorded, Builder builder, QWidget* parent = nullptr);

  bool isRecording() const { return recording_; }
  // Starts or stops recording; starting takes the keyboard focus.
  void toggleRecording();
  // Asks the builder for the content again.
  void rebuild();
  QWidget* content() const { return content_; }

  // Control, Shift, Alt or Meta (either side), which alone record nothing.
  static bool isModifierKey(int key);

 protected:
  bool event(QEvent* event) override;

 private:
  OnRecorded onRecorded_;
  Builder builder_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  bool recording_ = false;
};

}  // namespace quillet
