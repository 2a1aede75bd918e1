#pragma once

// Binds a shortcut map for the whole window, not only the focused control:
// the editor's keys work with the focus in a side panel or on no control,
// but only while the enabled test allows (the editor's page is the current
// page, no dialog covers it, no text is being edited).

#include <chordkit/shortcut_manager/chordkit.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QShortcut;

namespace quillet {

class GlobalShortcuts : public QObject {
  Q_OBJECT

 public:
  using Enabled = std::function<bool(const ShortcutIntent& intent)>;
  using Invoke = std::function<void(const ShortcutIntent& intent)>;

  GlobalShortcuts(QWidget& owner, Enabled enabled, Invoke invoke);
  ~GlobalShortcuts() override;

  // Replaces every binding; an empty map removes them all.
  void setShortcuts(const ShortcutMap& shortcuts);
  int count() const { return int(shortcuts_.size()); }
  // What one key combination would do now, as its shortcut fires it.
  bool trigger(const SingleActivator& activator);

 private:
  void fire(const ShortcutIntent& intent);

  QPointer<QWidget> owner_;
  Enabled enabled_;
  Invoke invoke_;
  std::vector<std::pair<QShortcut*, ShortcutIntent>> shortcuts_;
  ShortcutMap map_;
};

}  // namespace quillet
