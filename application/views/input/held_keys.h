#pragma once

#include <QObject>
#include <QSet>

#include <functional>

namespace quillet {

// The logical keys and modifiers held down now, seen through every key
// event of the application (never consumed). A release reaches the
// listener after the key left the set. UI thread only.
class HeldKeys : public QObject {
 public:
  using ReleaseListener = std::function<void(int key)>;

  HeldKeys();
  ~HeldKeys() override;

  bool isHeld(int key) const { return keys_.contains(key); }
  bool shift() const { return modifiers_ & Qt::ShiftModifier; }
  bool control() const { return modifiers_ & Qt::ControlModifier; }
  bool alt() const { return modifiers_ & Qt::AltModifier; }
  bool meta() const { return modifiers_ & Qt::MetaModifier; }
  Qt::KeyboardModifiers modifiers() const { return modifiers_; }

  void setReleaseListener(ReleaseListener listener) { onRelease_ = std::move(listener); }
  // A window lost focus: keys released elsewhere would stay held.
  void clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSet<int> keys_;
  Qt::KeyboardModifiers modifiers_;
  ReleaseListener onRelease_;
};

}  // namespace quillet
