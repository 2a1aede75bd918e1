/*
 * Places a known number of entries as rows or centred cards by arithmetic alone, and keeps widgets
 * just for those near the visible part. setItems stores the factory and the geometry;
 * refreshVisible then turns the visible band into index ranges, drops far items and asks the
 * factory for absent ones. Vertical scrolling refreshes at once, while resizes and shows go
 * through one queued refresh. items_ holds guarded pointers, so an item deleted elsewhere reads as
 * null and can be made again.
 */
#include <application/views/files/files_listing.h>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace quillet {

namespace {

// What a screen without a window yet is taken to be.
constexpr int kUnknownScreenHeight = 800;

}  // namespace

QRect FilesListingGeometry::itemRect(std::size_t index) const {
  const int column = static_cast<int>(index % static_cast<std::size_t>(columns));
  const int row = static_cast<int>(index / static_cast<std::size_t>(columns));
  return QRect(left + column * (itemWidth + spacing), row * (itemHeight + spacing), itemWidth, itemHeight);
}

// A row owns the gap below it, so a band that starts in a gap still takes the row above. With 10
// cards in 3 columns the pitch is 192 + 4 = 196, and the band [200, 600) gives rows 1 to 3:
// indexes 3 up to 12, cut to 10.
std::pair<std::size_t, std::size_t> FilesListingGeometry::range(int top, int bottom) const {
  if (count == 0 || bottom <= top || itemHeight <= 0) return {0, 0};
  const int pitch = itemHeight + spacing;
  const int firstRow = std::max(0, top / pitch);
  const int lastRow = std::max(0, (bottom - 1) / pitch);
  const std::size_t first = std::min(count, static_cast<std::size_t>(firstRow) * static_cast<std::size_t>(columns));
  const std::size_t end = std::min(count, static_cast<std::size_t>(lastRow + 1) * static_cast<std::size_t>(columns));
  return {first, std::max(first, end)};
}

FilesListingGeometry filesListingGeometry(std::size_t count, int width, bool grid) {
  FilesListingGeometry geometry;
  geometry.count = count;
  width = std::max(width, 1);
  if (grid) {
    geometry.spacing = kFileCardSpacing;
    geometry.itemWidth = kFileCardWidth;
    geometry.itemHeight = kFileCardHeight;
    // The last column needs no gap after it, hence the spacing added to the width. At 500 pixels:
    // (500 + 4) / 164 = 3 columns, 3 * 160 + 2 * 4 = 488 used, and 6 left free on either side.
    geometry.columns = std::max(1, (width + kFileCardSpacing) / (kFileCardWidth + kFileCardSpacing));
    const int used = geometry.columns * kFileCardWidth + (geometry.columns - 1) * kFileCardSpacing;
    geometry.left = std::max(0, (width - used) / 2);
  } else {
    geometry.itemWidth = width;
    geometry.itemHeight = kFileRowHeight;
  }
  const std::size_t columns = static_cast<std::size_t>(geometry.columns);
  // Rounds up, so a part-filled last row counts: 10 entries in 3 columns make (10 + 2) / 3 = 4
  // rows, and no entries make 0.
  geometry.rows = static_cast<int>((count + columns - 1) / columns);
  geometry.height =
      geometry.rows == 0 ? 0 : geometry.rows * geometry.itemHeight + (geometry.rows - 1) * geometry.spacing;
  return geometry;
}

FilesListing::FilesListing(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("filesListingItems"));
  setFixedHeight(0);
}

void FilesListing::setItems(std::size_t count, bool grid, Factory factory) {
  clear();
  grid_ = grid;
  factory_ = std::move(factory);
  geometry_ = filesListingGeometry(count, width(), grid_);
  setFixedHeight(geometry_.height);
  refreshVisible();
}

void FilesListing::clear() {
  for (auto& [index, item] : items_) {
    if (!item) continue;
    // Marked, so that a look for the live items passes over it.
    item->setProperty("stale", true);
    item->hide();
    // Deletion waits for the event loop: a click handled by an item can lead back here through the
    // factory's owner, and the item must outlive its own handler.
    item->deleteLater();
  }
  items_.clear();
  factory_ = {};
  geometry_ = FilesListingGeometry{};
  setFixedHeight(0);
}

std::vector<QWidget*> FilesListing::liveItems() const {
  std::vector<QWidget*> live;
  for (const auto& [index, item] : items_) {
    if (item) live.push_back(item);
  }
  return live;
}

QWidget* FilesListing::itemAt(std::size_t index) const {
  const auto found = items_.find(index);
  return found == items_.end() ? nullptr : found->second.data();
}

QRect FilesListing::visibleBand() const {
  if (!isVisible()) return QRect(0, 0, width(), kUnknownScreenHeight);
  QRect band = rect();
  // Each ancestor clips: the scroll area's viewport most of all.
  for (const QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    band &= QRect(mapFrom(ancestor, QPoint(0, 0)), ancestor->size());
    if (ancestor->isWindow()) break;
  }
  return band;
}

void FilesListing::refreshVisible() {
  refreshPending_ = false;
  if (!factory_ || geometry_.count == 0) return;
  const QRect band = visibleBand();
  // A screen above and below is made ahead; three screens away items go.
  const int screen = std::max(band.height(), kFileRowHeight * 4);
  // bottom() is the last pixel row inside the band, so + 1 gives the open end that range expects.
  // While the listing is hidden the band is 800 high: list rows are then made up to 1600, which is
  // 25 rows, and kept up to 3200, which is 50. The distance between the two bounds spares items
  // from being remade on small scrolls back and forth.
  const auto [first, end] = geometry_.range(band.top() - screen, band.bottom() + 1 + screen);
  const auto [keepFirst, keepEnd] = geometry_.range(band.top() - 3 * screen, band.bottom() + 1 + 3 * screen);
  bool changed = false;
  for (auto it = items_.begin(); it != items_.end();) {
    if (it->second && it->first >= keepFirst && it->first < keepEnd) {
      ++it;
      continue;
    }
    if (it->second) {
      it->second->setProperty("stale", true);
      it->second->hide();
      it->second->deleteLater();
    }
    it = items_.erase(it);
    changed = true;
  }
  for (std::size_t index = first; index < end; ++index) {
    auto found = items_.find(index);
    if (found != items_.end() && found->second) continue;
    QWidget* item = factory_(index, this);
    if (!item) continue;
    item->setGeometry(geometry_.itemRect(index));
    item->show();
    items_[index] = item;
    changed = true;
  }
  if (changed) Q_EMIT itemsChanged();
}

void FilesListing::relayout() {
  const FilesListingGeometry next = filesListingGeometry(geometry_.count, width(), grid_);
  // A new height alone moves nothing, since an item's top follows from its row and the mode's
  // fixed height and spacing.
  const bool moved =
      next.columns != geometry_.columns || next.left != geometry_.left || next.itemWidth != geometry_.itemWidth;
  geometry_ = next;
  setFixedHeight(geometry_.height);
  if (moved) {
    for (auto& [index, item] : items_) {
      if (item) item->setGeometry(geometry_.itemRect(index));
    }
  }
  scheduleRefresh();
}

void FilesListing::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // relayout sets a new height and so causes another resize; that one leaves the width alone and
  // does not come back in here.
  if (event->oldSize().width() != event->size().width()) relayout();
  scheduleRefresh();
}

void FilesListing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followScrolling();
  scheduleRefresh();
}

void FilesListing::followScrolling() {
  // The scroll areas around the listing move it; each is followed once.
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(ancestor);
    if (!area) continue;
    const bool known = std::any_of(followed_.begin(), followed_.end(),
                                   [area](const QPointer<QObject>& followed) { return followed == area; });
    if (known) continue;
    followed_.emplace_back(area);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshVisible(); });
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleRefresh(); });
    area->viewport()->installEventFilter(this);
  }
}

bool FilesListing::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && qobject_cast<QWidget*>(watched)) scheduleRefresh();
  return QWidget::eventFilter(watched, event);
}

void FilesListing::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  // A direct refreshVisible in the meantime resets the flag, and the timer then finds nothing to
  // do.
  QTimer::singleShot(0, this, [this] {
    if (refreshPending_) refreshVisible();
  });
}

}  // namespace quillet
