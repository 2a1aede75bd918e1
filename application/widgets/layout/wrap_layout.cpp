/*
 * Breaks items into rows with one routine, arrange(), for both measuring and placing, so
 * heightForWidth() agrees with what setGeometry() lays out at that width. The layout owns its
 * items until takeAt() hands them over; the destructor deletes the rest. In rows, empty items such
 * as hidden widgets take neither space nor a gap.
 */
#include <application/widgets/layout/wrap_layout.h>

#include <QWidget>

#include <algorithm>

namespace quillet {

WrapLayout::WrapLayout(QWidget* parent, int spacing, bool centered)
    : QLayout(parent), gap_(spacing), centered_(centered) {
  setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// Room for the largest item alone: items of 50x20 and 30x40 give 50x40 plus margins.
QSize WrapLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLayout::sizeHint() const {
  // One row as wide as all items; the height follows the width it gets.
  int width = 0, height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += (width ? gap_ : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int y = area.y();
  int rowStart = 0;
  const auto placeRow = [&](int from, int to, int rowWidth, int rowHeight) {
    if (!apply) return;
    // The clamp keeps a row wider than the area at the left edge instead of starting it outside.
    int x = area.x() + (centered_ ? std::max(0, (area.width() - rowWidth) / 2) : 0);
    for (int i = from; i < to; ++i) {
      QLayoutItem* item = items_[i];
      if (item->isEmpty()) continue;
      const QSize size = item->sizeHint();
      item->setGeometry(QRect(QPoint(x, y + (rowHeight - size.height()) / 2), size));
      x += size.width() + gap_;
    }
  };
  int rowWidth = 0, rowHeight = 0;
  for (int i = 0; i < items_.size(); ++i) {
    const QLayoutItem* item = items_[i];
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    const int next = rowWidth ? rowWidth + gap_ + size.width() : size.width();
    // A rowWidth of 0 marks a row without items, so its first item is taken even when too wide.
    // With width 100, gap 8 and three items of 40, the row grows to 40, then 88; 136 does not fit,
    // so the third starts a new row.
    if (rowWidth && next > area.width()) {
      placeRow(rowStart, i, rowWidth, rowHeight);
      y += rowHeight + gap_;
      rowStart = i;
      rowWidth = size.width();
      rowHeight = size.height();
      continue;
    }
    rowWidth = next;
    rowHeight = std::max(rowHeight, size.height());
  }
  // The loop places a row only when the next one begins, so the last is still waiting here.
  placeRow(rowStart, int(items_.size()), rowWidth, rowHeight);
  const QMargins m = contentsMargins();
  return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace quillet
