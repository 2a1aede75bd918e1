/*
 * Lets rows in a vertical column be dragged by a grip to a new place. The grip turns mouse events
 * into drag signals of its item, the list tracks the dragged index and the drop index as they
 * arrive, and the release moves the item and reports the move. The list of items and the layout
 * must keep the same order, with the stretch last, because a position in one is used in the other.
 * Adding or moving an item ends with a reindex, since the grip sends the index stored in its item.
 * Row clicks are picked up separately, through an event filter.
 */
#include <application/widgets/lists/reorderable_list.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The grip: three short lines, 8 px of room on either side.
class ReorderHandle : public QWidget {
 public:
  ReorderHandle(ReorderableListItem* item) : QWidget(item), item_(item) {
    setObjectName(QStringLiteral("dragHandle"));
    setFixedWidth(24 + 16);
    setCursor(Qt::SizeVerCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::WindowText);
    if (!item_->dragEnabled()) color.setAlphaF(0.38);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    const double cx = width() / 2.0, cy = height() / 2.0;
    for (int i = -1; i <= 1; ++i) p.drawLine(QPointF(cx - 8, cy + i * 5), QPointF(cx + 8, cy + i * 5));
  }
  void mousePressEvent(QMouseEvent* event) override {
    // An ignored press goes on to the parent widget. An accepted one makes the grip the mouse
    // grabber, so moves and the release still arrive when the pointer has left it.
    if (!item_->dragEnabled() || event->button() != Qt::LeftButton) return event->ignore();
    Q_EMIT item_->dragStarted(item_->index());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (item_->dragEnabled()) Q_EMIT item_->dragMoved(event->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (item_->dragEnabled() && event->button() == Qt::LeftButton)
      Q_EMIT item_->dragEnded(event->globalPosition().toPoint());
  }

 private:
  ReorderableListItem* item_;
};

}  // namespace

ReorderableListItem::ReorderableListItem(QWidget* row, int index, bool enabled, QWidget* parent)
    : QWidget(parent), row_(row), index_(index), enabled_(enabled) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  row_->setParent(this);
  layout->addWidget(row_, 1);
  handle_ = new ReorderHandle(this);
  layout->addWidget(handle_);
}

ReorderableList::ReorderableList(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // The stretch takes the spare height, which keeps the rows packed at the top.
  layout_->addStretch(1);
}

void ReorderableList::addItem(ReorderableListItem* item) {
  item->setParent(this);
  // Goes in ahead of the stretch: with three rows the layout counts four, so the fourth row is
  // inserted at 3.
  layout_->insertWidget(layout_->count() - 1, item);
  items_.push_back(item);
  reindex();
  // The filter sits on the row widget, not on the item, so a press on the grip is not reported as
  // a row click.
  item->row()->installEventFilter(this);
  connect(item, &ReorderableListItem::dragStarted, this, [this](int index) {
    dragging_ = index;
    dropIndex_ = index;
    update();
  });
  connect(item, &ReorderableListItem::dragMoved, this, [this](QPoint global) {
    if (dragging_ < 0) return;
    dropIndex_ = targetFor(global);
    update();
  });
  connect(item, &ReorderableListItem::dragEnded, this, [this](QPoint global) {
    if (dragging_ < 0) return;
    // Worked out before the drag state is reset, because the target is counted by skipping the
    // dragged row.
    const int from = dragging_, to = targetFor(global);
    dragging_ = dropIndex_ = -1;
    update();
    if (from == to) return;
    // The target already leaves out the dragged row, so it needs no correction after the removal.
    // With A B C D, dropping A between the middles of C and D counts B and C, giving 2 and the
    // order B C A D.
    QPointer<ReorderableListItem> moved = items_.takeAt(from);
    items_.insert(to, moved);
    layout_->removeWidget(moved);
    layout_->insertWidget(to, moved);
    // Done before the signal, so a listener that reads an item's index sees the new one.
    reindex();
    Q_EMIT reordered(from, to);
  });
}

int ReorderableList::count() const { return int(items_.size()); }

ReorderableListItem* ReorderableList::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index].data() : nullptr;
}

void ReorderableList::reindex() {
  for (int i = 0; i < items_.size(); ++i)
    if (items_[i]) items_[i]->index_ = i;
}

// The row under the pointer's middle line, counted without the dragged row.
int ReorderableList::targetFor(QPoint globalPosition) const {
  const int y = mapFromGlobal(globalPosition).y();
  int target = 0;
  for (int i = 0; i < items_.size(); ++i) {
    if (i == dragging_ || !items_[i]) continue;
    // A row counts as passed once the pointer is below its middle; exactly on the middle is not
    // enough.
    if (y > items_[i]->geometry().center().y()) ++target;
  }
  return target;
}

bool ReorderableList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    for (int i = 0; i < items_.size(); ++i) {
      // A release outside the row's rectangle is not a click.
      if (items_[i] && items_[i]->row() == watched && mouse->button() == Qt::LeftButton &&
          items_[i]->row()->rect().contains(mouse->position().toPoint()))
        Q_EMIT rowClicked(i, mouse->modifiers());
    }
  }
  // The event is watched, not consumed, so the row still handles its own release.
  return false;
}

// A line where the dragged row would land.
void ReorderableList::paintEvent(QPaintEvent*) {
  if (dragging_ < 0 || dropIndex_ < 0) return;
  QList<ReorderableListItem*> others;
  for (int i = 0; i < items_.size(); ++i)
    if (i != dragging_ && items_[i]) others.push_back(items_[i]);
  int y = 0;
  if (others.isEmpty()) return;
  // The drop index counts the remaining rows, as the target does. Dragging A out of A B C D, index
  // 2 puts the line at the top of D and index 3 at its bottom.
  y = dropIndex_ < others.size() ? others[dropIndex_]->geometry().top() : others.back()->geometry().bottom();
  QPainter p(this);
  p.setPen(QPen(palette().color(QPalette::Highlight), 2));
  p.drawLine(0, y, width(), y);
}

}  // namespace quillet
