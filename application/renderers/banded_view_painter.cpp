#include <application/renderers/banded_view_painter.h>

#include <application/helpers/index_marks.h>
#include <application/models/viewport.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/renderer.h>
#include <application/renderers/view_painter.h>
#include <record_kit/core/spread_work.h>

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace quillet {

namespace {

// Below this many renderers the threads cost more than they save.
constexpr std::size_t kBandedFrom = 256;
// Bands thinner than this repeat too much of each stroke's set-up.
constexpr int kMinBandRows = 48;

void paintWhole(QPainter& painter, double pixelRatio, const ViewPainter& view, QSizeF logicalSize,
                const QImage* under) {
  painter.setRenderHint(QPainter::Antialiasing);
  if (under) painter.drawImage(QPointF(0, 0), *under);
  painter.scale(pixelRatio, pixelRatio);
  view.paint(painter, logicalSize);
}

// The renderers to paint with the part of the page each reaches: every band
// or tile picks its own from these without asking each renderer again (a
// dense page has many renderers and many tiles). Each is made ready by the
// first band or tile that paints it, so the tiles in view need not wait for
// the outlines of the whole page.
struct PreparedRenderers {
  // Into the view's list, which outlives this: a copy of every pointer
  // would touch each renderer's count, twice, before the first tile starts.
  std::vector<const std::shared_ptr<RendererBase>*> renderers;
  // Normalized; none for a renderer that reaches everywhere.
  std::vector<std::optional<QRectF>> reaches;
  // Per renderer: nothing to do, not made ready yet, being made ready, ready.
  enum : std::uint8_t { kNothing, kPending, kPreparing, kReady };
  std::unique_ptr<std::atomic<std::uint8_t>[]> states;

  // Makes the renderer ready unless it is; while another thread is making
  // it so, sleeps until that one is done, which takes about one outline's
  // time (a busy machine may have put that thread aside meanwhile). One
  // that fails leaves it to the next.
  void prepare(std::size_t i) const {
    std::atomic<std::uint8_t>& state = states[i];
    for (;;) {
      std::uint8_t seen = state.load(std::memory_order_acquire);
      if (seen == kNothing || seen == kReady) return;
      if (seen == kPreparing) {
        state.wait(kPreparing, std::memory_order_acquire);
        continue;
      }
      if (!state.compare_exchange_strong(seen, kPreparing, std::memory_order_acquire)) continue;
      try {
        (*renderers[i])->prepareToPaint();
      } catch (...) {
        state.store(kPending, std::memory_order_release);
        state.notify_all();
        throw;
      }
      state.store(kReady, std::memory_order_release);
      state.notify_all();
      return;
    }
  }
};

// Whether two normalized rectangles overlap, as QRectF::intersects says.
bool overlaps(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom() &&
         a.width() > 0 && a.height() > 0;
}

// The part of the page whose renderers can reach the pixels of `area`: one
// pixel wider each way for antialiased edges.
QRectF reachOf(const QRect& area, double pixelRatio, const ViewPainter& view) {
  return view.transform
      .localToGlobalRect(QRectF((area.left() - 1) / pixelRatio, (area.top() - 1) / pixelRatio,
                                (area.width() + 2) / pixelRatio, (area.height() + 2) / pixelRatio))
      .normalized();
}

bool finite(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom());
}

// For each area, the renderers that may reach it, in their order: a grid of
// cells over the areas holds the renderers that meet each cell, so each area
// looks at the renderers of its own cells instead of all of them (a dense
// page has many renderers and many tiles). A renderer that reaches
// everywhere, or whose reach is not finite, is looked at by every area.
std::vector<std::vector<std::uint32_t>> candidatesPerArea(const PreparedRenderers& all,
                                                          const std::vector<QRectF>& reaches) {
  std::vector<std::vector<std::uint32_t>> result(reaches.size());
  QRectF whole;
  double widths = 0, heights = 0;
  for (const QRectF& r : reaches) {
    if (!finite(r)) return {};
    whole = whole.united(r);
    widths += r.width();
    heights += r.height();
  }
  if (reaches.empty() || !finite(whole) || whole.isEmpty() || !(widths > 0) || !(heights > 0)) return {};
  // About one cell per area.
  const double across = whole.width() / (widths / double(reaches.size()));
  const double down = whole.height() / (heights / double(reaches.size()));
  const int columns = int(std::clamp(across, 1.0, 1024.0)), rows = int(std::clamp(down, 1.0, 1024.0));
  const double cellWidth = whole.width() / columns, cellHeight = whole.height() / rows;
  struct Span {
    int first, last;
  };
  auto span = [](double from, double to, double origin, double cell, int count) {
    const int a = int(std::clamp(std::floor((from - origin) / cell), 0.0, double(count - 1)));
    const int b = int(std::clamp(std::floor((to - origin) / cell), 0.0, double(count - 1)));
    return Span{a, b};
  };
  std::vector<std::vector<std::uint32_t>> cells(std::size_t(columns) * std::size_t(rows));
  std::vector<std::uint32_t> everywhere;
  for (std::size_t i = 0; i < all.renderers.size(); ++i) {
    const std::optional<QRectF>& bounds = all.reaches[i];
    if (!bounds || !finite(*bounds)) {
      everywhere.push_back(std::uint32_t(i));
      continue;
    }
    if (!overlaps(*bounds, whole)) continue;
    const Span x = span(bounds->left(), bounds->right(), whole.left(), cellWidth, columns);
    const Span y = span(bounds->top(), bounds->bottom(), whole.top(), cellHeight, rows);
    for (int row = y.first; row <= y.last; ++row)
      for (int column = x.first; column <= x.last; ++column)
        cells[std::size_t(row) * std::size_t(columns) + std::size_t(column)].push_back(std::uint32_t(i));
  }
  // Back in the renderers' order, each once.
  IndexMarks marks(all.renderers.size());
  for (std::size_t a = 0; a < reaches.size(); ++a) {
    const Span x = span(reaches[a].left(), reaches[a].right(), whole.left(), cellWidth, columns);
    const Span y = span(reaches[a].top(), reaches[a].bottom(), whole.top(), cellHeight, rows);
    for (const std::uint32_t i : everywhere) marks.mark(i);
    for (int row = y.first; row <= y.last; ++row)
      for (int column = x.first; column <= x.last; ++column)
        for (const std::uint32_t i : cells[std::size_t(row) * std::size_t(columns) + std::size_t(column)])
          marks.mark(i);
    marks.takeInto(result[a]);
  }
  return result;
}

// The part of the view's renderers that reach the pixels of `area` (of
// `candidates` when given, else of all), painted into `target` whose first
// pixel is the area's top left.
void paintArea(QImage& target, const QRect& area, double pixelRatio, const ViewPainter& view, QSizeF logicalSize,
               const PreparedRenderers& all, const QImage* under,
               const std::vector<std::uint32_t>* candidates = nullptr) {
  const QRectF reach = reachOf(area, pixelRatio, view);
  // The view's viewport holds them: no count of each is taken.
  std::vector<RendererBase*> mine;
  auto consider = [&](std::size_t i) {
    const std::optional<QRectF>& bounds = all.reaches[i];
    if (bounds && !overlaps(*bounds, reach)) return;
    all.prepare(i);
    mine.push_back(all.renderers[i]->get());
  };
  if (candidates)
    for (const std::uint32_t i : *candidates) consider(i);
  else
    for (std::size_t i = 0; i < all.renderers.size(); ++i) consider(i);
  ViewPainter part = view;
  part.someRenderers = std::make_shared<const std::vector<RendererBase*>>(std::move(mine));
  QPainter painter(&target);
  painter.translate(-area.left(), -area.top());
  paintWhole(painter, pixelRatio, part, logicalSize, under);
}

// What each renderer fills at its first paint is filled once, by the first
// thread that paints it, so the others only read it. A view that keeps no
// paths has its pen strokes make theirs as they paint instead, in each band
// they reach.
PreparedRenderers preparedRenderers(const ViewPainter& view) {
  PreparedRenderers all;
  const CameraViewport::Renderers& list = view.cameraViewport->visibleUnbakedElements;
  all.renderers.reserve(list.size());
  for (const auto& r : list) all.renderers.push_back(&r);
  const std::size_t count = all.renderers.size();
  all.reaches.resize(count);
  all.states = std::make_unique<std::atomic<std::uint8_t>[]>(count);
  // On every core, each block of renderers by one thread: the first tiles
  // wait for this walk of the whole page.
  constexpr std::size_t kBlock = 4096;
  spreadWork((count + kBlock - 1) / kBlock, spareCores(), [&all, &view, count](std::size_t block) {
    for (std::size_t i = block * kBlock; i < std::min(count, (block + 1) * kBlock); ++i) {
      RendererBase& renderer = **all.renderers[i];
      const bool prepared = view.keepPaths || !dynamic_cast<const PenRenderer*>(&renderer);
      all.states[i].store(prepared ? PreparedRenderers::kPending : PreparedRenderers::kNothing,
                          std::memory_order_relaxed);
      if (const auto bounds = renderer.expandedRect()) all.reaches[i] = bounds->normalized();
    }
  });
  return all;
}

}  // namespace

bool paintsOnAllCores(const ViewPainter& view) {
  if (!view.cameraViewport) return false;
  const CameraViewport::Renderers& renderers = view.cameraViewport->visibleUnbakedElements;
  if (renderers.size() < kBandedFrom || spareCores() == 0) return false;
  auto offThread = [](const auto& r) { return r->paintsOffThread(); };
  // Every band paints the backgrounds too.
  const auto& backgrounds = view.cameraViewport->backgrounds;
  if (view.renderBackground && !std::all_of(backgrounds.begin(), backgrounds.end(), offThread)) return false;
  return std::all_of(renderers.begin(), renderers.end(), offThread);
}

void paintViewInto(QImage& image, double pixelRatio, const ViewPainter& view, QSizeF logicalSize,
                   const QImage* under, QPoint origin) {
  const int rows = image.height();
  const std::size_t bands = std::min<std::size_t>(spareCores() + 1, std::size_t(std::max(1, rows / kMinBandRows)));
  if (bands < 2 || !paintsOnAllCores(view)) {
    QPainter painter(&image);
    painter.translate(-origin.x(), -origin.y());
    paintWhole(painter, pixelRatio, view, logicalSize, under);
    return;
  }
  const PreparedRenderers all = preparedRenderers(view);
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int bandRows = (rows + int(bands) - 1) / int(bands);
  spreadWork(bands, bands - 1, [&](std::size_t b) {
    const int top = int(b) * bandRows;
    const int height = std::min(bandRows, rows - top);
    if (height <= 0) return;
    QImage band(bits + top * stride, image.width(), height, stride, image.format());
    paintArea(band, QRect(origin.x(), origin.y() + top, image.width(), height), pixelRatio, view, logicalSize, all,
              under);
  });
}

std::vector<QRect> tilesNearestFirst(QSize pixels, const QRect& first, QSize tile, std::size_t halved) {
  std::vector<QRect> tiles;
  if (pixels.isEmpty() || tile.isEmpty()) return tiles;
  for (int y = 0; y < pixels.height(); y += tile.height())
    for (int x = 0; x < pixels.width(); x += tile.width())
      tiles.emplace_back(x, y, std::min(tile.width(), pixels.width() - x), std::min(tile.height(), pixels.height() - y));
  const QPointF centre = QRectF(first).center();
  auto distance = [&centre](const QRect& t) {
    const QPointF d = QRectF(t).center() - centre;
    return d.x() * d.x() + d.y() * d.y();
  };
  auto nearer = [&](const QRect& a, const QRect& b) {
    const bool aFirst = a.intersects(first), bFirst = b.intersects(first);
    if (aFirst != bFirst) return aFirst;
    return distance(a) < distance(b);
  };
  std::stable_sort(tiles.begin(), tiles.end(), nearer);
  // The first ones cut in two across their width, nearer half first.
  std::vector<QRect> halves;
  const std::size_t cut = std::min(halved, tiles.size());
  for (std::size_t i = 0; i < cut; ++i) {
    const QRect& t = tiles[i];
    if (t.width() < 2) {
      halves.push_back(t);
      continue;
    }
    const int left = t.width() / 2;
    QRect a(t.x(), t.y(), left, t.height()), b(t.x() + left, t.y(), t.width() - left, t.height());
    if (nearer(b, a)) std::swap(a, b);
    halves.push_back(a);
    halves.push_back(b);
  }
  tiles.erase(tiles.begin(), tiles.begin() + std::ptrdiff_t(cut));
  tiles.insert(tiles.begin(), halves.begin(), halves.end());
  return tiles;
}

void paintViewTiles(const ViewPainter& view, double pixelRatio, QSizeF logicalSize, const std::vector<QRect>& tiles,
                    const std::function<void(const QRect&, QImage)>& done, const std::atomic<bool>& cancelled) {
  if (!view.cameraViewport || tiles.empty()) return;
  const PreparedRenderers all = preparedRenderers(view);
  std::vector<QRectF> reaches;
  reaches.reserve(tiles.size());
  for (const QRect& tile : tiles) reaches.push_back(reachOf(tile, pixelRatio, view));
  const auto candidates = candidatesPerArea(all, reaches);
  // spreadWork hands the indices out in order: the first tiles start first.
  spreadWork(tiles.size(), spareCores(), [&](std::size_t i) {
    if (cancelled.load(std::memory_order_relaxed)) return;
    const QRect& tile = tiles[i];
    QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw std::bad_alloc();
    image.fill(Qt::transparent);
    paintArea(image, tile, pixelRatio, view, logicalSize, all, nullptr, candidates.empty() ? nullptr : &candidates[i]);
    done(tile, std::move(image));
  });
}

}  // namespace quillet
