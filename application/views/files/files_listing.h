#pragma once

// The entries of the files view laid out as rows or as wrapped cards, with
// widgets only for those on screen and a screen's worth around them: a
// folder of ten thousand documents costs the widgets of one screen, and
// scrolling makes the few that come into view. The listing itself does not
// scroll; it is as tall as all its entries, and the page around it scrolls.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QScrollBar;

namespace quillet {

// A list row's height and a grid card's size.
inline constexpr int kFileRowHeight = 64;
inline constexpr int kFileCardWidth = 160;
inline constexpr int kFileCardHeight = 192;
inline constexpr int kFileCardSpacing = 4;

// The pure arithmetic of the layout: rows of the full width, or cards
// wrapped into as many columns as fit with their spacing, centred.
struct FilesListingGeometry {
  std::size_t count = 0;
  int columns = 1;
  int itemWidth = 0;
  int itemHeight = 0;
  int spacing = 0;
  int left = 0;
  int rows = 0;
  int height = 0;

  QRect itemRect(std::size_t index) const;
  // The first index and one past the last whose items cross [top, bottom).
  std::pair<std::size_t, std::size_t> range(int top, int bottom) const;
};
FilesListingGeometry filesListingGeometry(std::size_t count, int width, bool grid);

class FilesListing : public QWidget {
  Q_OBJECT

 public:
  using Factory = std::function<QWidget*(std::size_t index, QWidget* parent)>;

  explicit FilesListing(QWidget* parent = nullptr);

  // Replaces every item; the factory makes the item of an index on demand.
  void setItems(std::size_t count, bool grid, Factory factory);
  void clear();
  std::size_t count() const { return geometry_.count; }
  const FilesListingGeometry& geometry() const { return geometry_; }
  // The items that exist now, in index order.
  std::vector<QWidget*> liveItems() const;
  QWidget* itemAt(std::size_t index) const;
  // The part of the listing on screen, in its own coordinates.
  QRect visibleBand() const;
  // Makes the items of the band and drops those far from it.
  void refreshVisible();

 Q_SIGNALS:
  // Items were made or dropped.
  void itemsChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  void followScrolling();
  void scheduleRefresh();

  FilesListingGeometry geometry_;
  bool grid_ = false;
  Factory factory_;
  std::map<std::size_t, QPointer<QWidget>> items_;
  std::vector<QPointer<QObject>> followed_;
  bool refreshPending_ = false;
};

}  // namespace quillet
