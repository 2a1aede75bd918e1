#pragma once

#include <async_state/core/subscription.h>

#include <QStringList>
#include <QWidget>

#include <vector>

class QGridLayout;

namespace quillet {

class Chordkit;
class KeyRecorderListTile;

// The rows of a list of shortcuts: each names its shortcut and shows its
// combination; a tap records a new one. A combination another shortcut
// already uses is not taken silently: the row names that shortcut and offers
// to swap the two. A reset shows where the combination is not the default.
// Two columns when wider than 600 pixels. The rows follow every change of
// the registry.
class KeyboardShortcutRows : public QWidget {
  Q_OBJECT

 public:
  KeyboardShortcutRows(Chordkit& registry, QStringList ids, QWidget* parent = nullptr);
  ~KeyboardShortcutRows() override;

  // The row of a shortcut id; none for an id the registry lacks.
  KeyRecorderListTile* rowFor(const QString& id) const;
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void place();

  Chordkit& registry_;
  QStringList ids_;
  QGridLayout* grid_;
  std::vector<KeyRecorderListTile*> rows_;
  int columns_ = 1;
  Subscription subscription_;
};

}  // namespace quillet
