#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quillet {

class ReorderableList;

// A row of a reorderable list with a drag handle over its trailing end.
// Pressing the handle starts the drag at once; with dragging disabled the
// handle shows but does nothing.
class ReorderableListItem : public QWidget {
  Q_OBJECT

 public:
  ReorderableListItem(QWidget* row, int index, bool enabled, QWidget* parent = nullptr);
  QWidget* row() const { return row_; }
  QWidget* handle() const { return handle_; }
  int index() const { return index_; }
  bool dragEnabled() const { return enabled_; }

 Q_SIGNALS:
  // Carries the item's position to the enclosing list.
  void dragStarted(int index);
  void dragMoved(QPoint globalPosition);
  void dragEnded(QPoint globalPosition);

 private:
  friend class ReorderableList;
  QWidget* row_;
  QWidget* handle_;
  int index_;
  bool enabled_;
};

// A vertical list of ReorderableListItems (it adds no handles of its own).
// A drag moves the row where the pointer lets go and reports the move; the
// row's click with its modifiers is reported as well, for a selection.
class ReorderableList : public QWidget {
  Q_OBJECT

 public:
  explicit ReorderableList(QWidget* parent = nullptr);
  void addItem(ReorderableListItem* item);
  int count() const;
  ReorderableListItem* itemAt(int index) const;
  // While a drag runs: the place the row would go.
  int dropIndex() const { return dropIndex_; }
  bool isDragging() const { return dragging_ >= 0; }

 Q_SIGNALS:
  // `to` is the row's position after the move.
  void reordered(int from, int to);
  void rowClicked(int index, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int targetFor(QPoint globalPosition) const;
  void reindex();

  QVBoxLayout* layout_;
  QList<QPointer<ReorderableListItem>> items_;
  int dragging_ = -1;
  int dropIndex_ = -1;
};

}  // namespace quillet
