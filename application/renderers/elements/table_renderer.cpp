/*
 * Lays a table out as two ascending lists of boundaries, one for rows and one for columns, and
 * derives painting, hit testing and SVG export from them. The constructor computes the lists once
 * from the element's rectangle and size weights, so a changed table means a new renderer, as
 * transformElement makes. All geometry is in the table's unrotated, unsheared frame, and page
 * points must pass through tablePosition before they are compared with it. Painting looks up the
 * visible bands and limits its work by merging cells into blocks and dashes into solid lines. The
 * export writes every filled cell and visible border segment separately.
 */
#include <application/renderers/elements/table_renderer.h>

#include <application/helpers/rect_helper.h>
#include <application/renderers/elements/element_renderer_helpers.h>
#include <application/renderers/svg_writer.h>
#include <quillet_api/models/table/table_limits.h>
#include <quillet_api/models/table/table_weights.h>
#include <record_kit/color/srgb_color.h>

#include <QHash>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <stdexcept>
#include <cmath>

namespace quillet {

namespace {

// The work of one paint stays below these, whatever the table holds: more
// visible cells are painted in blocks of several (they are far below a pixel
// then), and dotted borders beyond the dash budget are drawn solid.
constexpr std::int64_t kTableMaxCellsPerPaint = 10'000;
constexpr std::int64_t kTableMaxDashesPerPaint = 100'000;
// Dashes closer than this many device pixels blend into a line anyway.
constexpr double kTableMinDashStepPixels = 2;

// Gives one boundary more than there are sizes, each size being a share of the extent. Sizes 1 and
// 3 from start 10 over an extent of 200 give 10, 60 and 210. Without sizes only the start is
// returned, which bandIndex and hitTarget allow for.
std::vector<double> tableBoundaries(const List<double>& sizes, double start, double extent) {
  std::vector<double> weights(sizes.begin(), sizes.end());
  double total = table_weights::sum(weights);
  // Weights so large that they overflow count as equal ones.
  if (!std::isfinite(total) || total <= 0) {
    // Equal weights also stand in when the sum is 0, which would otherwise be a divisor below.
    std::fill(weights.begin(), weights.end(), 1.0);
    total = double(weights.size());
  }
  std::vector<double> result;
  result.reserve(weights.size() + 1);
  result.push_back(start);
  double running = start;
  for (double w : weights) {
    running += w * extent / total;
    result.push_back(running);
  }
  return result;
}

// Distance and index of the nearest boundary; ties go to the lower index.
std::pair<double, std::int64_t> tableNearestBoundary(const std::vector<double>& b, double v) {
  // The list must not be empty, and tableBoundaries always puts the start in it.
  std::pair<double, std::int64_t> best{std::abs(v - b[0]), 0};
  for (std::size_t i = 1; i < b.size(); ++i)
    if (const double d = std::abs(v - b[i]); d < best.first) best = {d, std::int64_t(i)};
  return best;
}

// A width of 0 means no border at all, and both the painter and the export skip such a line.
double tableBorderWidth(const TableBorderProperty& border) {
  const double w = border.width();
  return std::isfinite(w) && w > 0 ? w : 0;
}

QColor tableColor(SRGBColor argb) { return QColor::fromRgba(argb.value()); }

// The right and bottom edges are outside, unlike with QRectF::contains, which counts them in.
bool inTableHalfOpen(const QRectF& r, QPointF p) {
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// The painter's scale from the table frame to device pixels.
double tableDeviceScale(const QPainter& painter) {
  // The square root of the area factor averages both axes: scales of 2 and 8 give 4. The absolute
  // value keeps a mirrored view from giving the root of a negative number.
  const QTransform t = painter.transform();
  return std::sqrt(std::abs(t.determinant()));
}

// Draws the borders of one paint. The dash budget runs down over all its lines, so an instance
// must serve a whole paint and not be made anew for each line.
class TableBorderPainter {
 public:
  TableBorderPainter(QPainter& painter, QRectF visible) : painter_(painter), visible_(visible), scale_(tableDeviceScale(painter)) {}

  // Takes only horizontal or vertical lines that run towards larger coordinates, since the
  // clipping below measures from the line's first point along one axis.
  void draw(QLineF line, const TableBorderProperty& border) {
    const double w = tableBorderWidth(border);
    if (w <= 0) return;
    const bool dotted = border.strokeStyle() != StrokeStyle::solid;
    QPen pen(tableColor(border.color()), w, Qt::SolidLine, border.strokeStyle() == StrokeStyle::dotted ? Qt::RoundCap : Qt::FlatCap);
    painter_.setPen(pen);
    if (!dotted) {
      painter_.drawLine(line);
      return;
    }
    const double length = line.length();
    if (!(length > 0)) return;
    const auto [dash, gap] = TableRenderer::dashPattern(border);
    const double step = dash + gap;
    // Only the visible stretch of the segment is cut into dashes, keeping the
    // pattern's phase from the segment's start.
    const QRectF grown = visible_.adjusted(-w, -w, w, w);
    const bool horizontal = line.y1() == line.y2();
    const double a = horizontal ? line.x1() : line.y1();
    const double lo = horizontal ? grown.left() : grown.top(), hi = horizontal ? grown.right() : grown.bottom();
    // Both are distances from the segment's start, not coordinates, limited to the segment itself.
    const double from = std::max(0.0, lo - a), to = std::min(length, hi - a);
    if (!(to > from)) return;
    const double pieces = (to - from) / step + 1;
    // This test has to come before the loop and the budget's integer conversion: the pattern of an
    // overflowing width has step 0, which would never advance, and it ends here as a solid line.
    if (step * scale_ < kTableMinDashStepPixels || pieces > double(dashBudget_)) {
      painter_.drawLine(QLineF(line.pointAt(from / length), line.pointAt(to / length)));
      return;
    }
    dashBudget_ -= std::int64_t(pieces);
    lines_.clear();
    // Starts at the last pattern start at or before the visible stretch, so dashes do not crawl
    // while the view scrolls. With step 10 and a stretch from 25 to 95, they start at 20, 30 and
    // so on up to 90.
    for (double s = std::floor(from / step) * step; s < to; s += step)
      lines_.push_back(QLineF(line.pointAt(s / length), line.pointAt(std::min(s + dash, length) / length)));
    painter_.drawLines(lines_.data(), int(lines_.size()));
  }

 private:
  QPainter& painter_;
  QRectF visible_;
  double scale_;
  std::int64_t dashBudget_ = kTableMaxDashesPerPaint;
  std::vector<QLineF> lines_;
};

}  // namespace

TableRenderer::TableRenderer(TableElement element, std::optional<QString> layer)
    : Renderer(std::move(element), std::move(layer)) {
  const TableElement& e = this->element();
  // Its rows and columns would be walked cell by cell: the runtime shows a
  // placeholder instead, and the table stays as stored.
  if (!e.withinLimits()) throw std::range_error(tableSizeError(e.rows(), e.columns()));
  // The two positions may come in either order. The boundaries need the normalised rectangle, so
  // it is set before them.
  rect_ = RectHelper::normalized(QRectF(e.firstPosition(), e.secondPosition()));
  rowBoundaries_ = tableBoundaries(e.normalizedRowSizes(), rect_.top(), rect_.height());
  columnBoundaries_ = tableBoundaries(e.normalizedColumnSizes(), rect_.left(), rect_.width());
  // The widest of the table's own border and all listed ones, used to grow the bounds and the
  // visible area.
  widestBorder_ = tableBorderWidth(e.border());
  for (const auto* list : {&e.horizontalBorders(), &e.verticalBorders()})
    for (const TableBorderProperty& b : *list) widestBorder_ = std::max(widestBorder_, tableBorderWidth(b));
}

std::optional<QRectF> TableRenderer::rect() const { return rect_; }

std::optional<QRectF> TableRenderer::expandedRect() const {
  // A border is centred on its line, so half of it lies outside. The minimum of 1 gives even a
  // borderless or flat table some area.
  const double grow = std::max(widestBorder_ / 2, 1.0);
  return expandedAabbFor(rect_.adjusted(-grow, -grow, grow, grow), degreesToRadians(rotation()), shear());
}

// A value on a boundary belongs to the band after it, and values beyond the ends go to the first
// or last band. With boundaries 0, 10 and 30, the value 10 gives band 1, -5 gives 0 and 30 gives
// 1. A band without extent is passed over.
std::int64_t TableRenderer::bandIndex(const std::vector<double>& b, double v) {
  const auto n = std::int64_t(b.size());
  if (n < 2) return 0;
  // The first boundary after index 0 that is greater than v; the band before it.
  const auto i = std::int64_t(std::upper_bound(b.begin() + 1, b.end(), v) - b.begin()) - 1;
  return std::clamp<std::int64_t>(i, 0, n - 2);
}

// The row and column must be existing ones, as the next boundary is read without a check.
QRectF TableRenderer::cellRect(std::int64_t row, std::int64_t column) const {
  return QRectF(QPointF(columnBoundaries_[std::size_t(column)], rowBoundaries_[std::size_t(row)]),
                QPointF(columnBoundaries_[std::size_t(column + 1)], rowBoundaries_[std::size_t(row + 1)]));
}

// The line may equal the row or column count, which is the far edge, but the segment must stay
// below the count across it.
QLineF TableRenderer::borderLine(TableAxis axis, std::int64_t line, std::int64_t segment) const {
  const auto l = std::size_t(line), s = std::size_t(segment);
  if (axis == TableAxis::horizontal)
    return QLineF(columnBoundaries_[s], rowBoundaries_[l], columnBoundaries_[s + 1], rowBoundaries_[l]);
  return QLineF(columnBoundaries_[l], rowBoundaries_[s], columnBoundaries_[l], rowBoundaries_[s + 1]);
}

QLineF TableRenderer::fullBorderLine(TableAxis axis, std::int64_t line) const {
  const auto l = std::size_t(line);
  if (axis == TableAxis::horizontal)
    return QLineF(columnBoundaries_.front(), rowBoundaries_[l], columnBoundaries_.back(), rowBoundaries_[l]);
  return QLineF(columnBoundaries_[l], rowBoundaries_.front(), columnBoundaries_[l], rowBoundaries_.back());
}

// Undoes the rotation about the centre first and the shear second, the reverse of how they are
// applied. At 90 degrees without shear, a point 5 below the centre comes back as 5 to its right.
QPointF TableRenderer::tablePosition(QPointF point) const {
  const QPointF c = rect_.center();
  const QPointF v = point - c;
  const double a = -degreesToRadians(rotation());
  const QPointF turned(v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a));
  return c + QPointF(turned.x() - shear() * turned.y(), turned.y());
}

// Points outside are clamped to the nearest cell, so there is always an answer, as a drag that
// leaves the table needs. hitTarget gives none there.
TableCellTarget TableRenderer::cellTargetAtPosition(QPointF point) const {
  const QPointF q = tablePosition(point);
  return {bandIndex(rowBoundaries_, std::clamp(q.y(), rect_.top(), rect_.bottom())),
          bandIndex(columnBoundaries_, std::clamp(q.x(), rect_.left(), rect_.right()))};
}

// Yields a border segment when a line lies within the tolerance, else the cell, and never a whole
// line. The tolerance is measured in the table's frame and also reaches outside the outer edges.
std::optional<TableHitTarget> TableRenderer::hitTarget(QPointF point, double tolerance) const {
  if (!(rect_.width() > 0 && rect_.height() > 0) || rowCount() < 1 || columnCount() < 1) return std::nullopt;
  const QPointF q = tablePosition(point);
  if (!inTableHalfOpen(rect_.adjusted(-tolerance, -tolerance, tolerance, tolerance), q)) return std::nullopt;
  const auto [dr, ir] = tableNearestBoundary(rowBoundaries_, q.y());
  const auto [dc, ic] = tableNearestBoundary(columnBoundaries_, q.x());
  if (dr > tolerance && dc > tolerance) {
    if (!inTableHalfOpen(rect_, q)) return std::nullopt;
    return TableCellTarget{bandIndex(rowBoundaries_, q.y()), bandIndex(columnBoundaries_, q.x())};
  }
  // The nearer line wins: 3 from a row line and 1 from a column line gives the column line. At
  // equal distance the row line is taken.
  if (dr > dc)
    return TableBorderTarget{TableAxis::vertical, ic,
                             bandIndex(rowBoundaries_, std::clamp(q.y(), rect_.top(), rect_.bottom()))};
  return TableBorderTarget{TableAxis::horizontal, ir,
                           bandIndex(columnBoundaries_, std::clamp(q.x(), rect_.left(), rect_.right()))};
}

// Width 2 with both multipliers 1 gives a dash of 2 and a gap of 4. Multipliers below 0.1 are
// raised to it, and ones that are not finite count as 1. Painting and export both use these
// lengths.
TableRenderer::DashPattern TableRenderer::dashPattern(const TableBorderProperty& border) {
  const double w = tableBorderWidth(border);
  auto multiplier = [](double m) { return std::isfinite(m) ? std::max(m, 0.1) : 1.0; };
  DashPattern p{multiplier(border.dashMultiplier()) * w, 2 * w * multiplier(border.gapMultiplier())};
  const double step = p.dash + p.gap;
  // A hair-thin border would otherwise cut a segment into countless dashes.
  if (step < kMinDashStep && step > 0) {
    // Both parts grow by the same factor, so their ratio stays and the step becomes exactly the
    // minimum.
    p.dash *= kMinDashStep / step;
    p.gap *= kMinDashStep / step;
  } else if (!std::isfinite(step)) {
    p = {0, 0};
  }
  return p;
}

// Rotation and shear are not applied here; everything is drawn in the table's frame under the
// painter's current transform.
void TableRenderer::build(QPainter& painter, QSizeF, const CameraTransform&, const ColorScheme*) {
  const TableElement& e = element();
  painter.fillRect(rect_, tableColor(e.fillColor()));
  const std::int64_t rows = rowCount(), columns = columnCount();
  if (rows < 1 || columns < 1) return;

  // What of the table the device shows, in the table's frame.
  QRectF visible = rect_;
  // A device without a size cannot tell what is visible, so the whole table counts as shown.
  if (const QPaintDevice* device = painter.device(); device && device->width() > 0 && device->height() > 0) {
    bool invertible = false;
    const QTransform inverse = painter.transform().inverted(&invertible);
    // A transform without an inverse flattens the table to a line or a point, so there is no area
    // to paint.
    if (!invertible) return;
    QRectF shown = inverse.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping()) shown = shown.intersected(painter.clipBoundingRect());
    const double grow = std::max(widestBorder_, 1.0);
    // The growth keeps a table whose outer border alone reaches into the view from being skipped.
    visible = rect_.adjusted(-grow, -grow, grow, grow).intersected(shown);
    if (visible.isEmpty()) return;
  }
  const std::int64_t r0 = bandIndex(rowBoundaries_, visible.top()), r1 = bandIndex(rowBoundaries_, visible.bottom());
  const std::int64_t c0 = bandIndex(columnBoundaries_, visible.left()),
                     c1 = bandIndex(columnBoundaries_, visible.right());
  std::int64_t rowStep = 1, columnStep = 1;
  // Doubles the step of the axis with more blocks until the count fits. For 200 by 100 visible
  // cells the row step becomes 2, which leaves 100 by 100 blocks, exactly the limit.
  while (((r1 - r0) / rowStep + 1) * ((c1 - c0) / columnStep + 1) > kTableMaxCellsPerPaint) {
    if ((r1 - r0) / rowStep >= (c1 - c0) / columnStep)
      rowStep *= 2;
    else
      columnStep *= 2;
  }
  const bool anyCells = !e.cells().empty();
  for (std::int64_t r = r0; anyCells && r <= r1; r += rowStep) {
    for (std::int64_t c = c0; c <= c1; c += columnStep) {
      // A merged block takes the fill of its top-left cell.
      const SRGBColor fill = e.cellAt(r, c).fillColor();
      if (fill.a() == 0) continue;
      painter.fillRect(QRectF(QPointF(columnBoundaries_[std::size_t(c)], rowBoundaries_[std::size_t(r)]),
                              QPointF(columnBoundaries_[std::size_t(std::min(c + columnStep, columns))],
                                      rowBoundaries_[std::size_t(std::min(r + rowStep, rows))])),
                       tableColor(fill));
    }
  }

  // Borders come after all fills, which would otherwise cover the half of each border that lies
  // inside a cell. One painter serves both axes, so they share the dash budget.
  TableBorderPainter borders(painter, visible);
  // Lines of one axis, the last visible one always, each with its segments
  // across; neighbouring solid segments alike are drawn as one line.
  auto drawAxis = [&](TableAxis axis, std::int64_t first, std::int64_t last, std::int64_t step, std::int64_t s0,
                      std::int64_t s1, std::int64_t segments, std::int64_t segmentStep) {
    // Positions of segment ends come from one list and the position of the line itself from the
    // other.
    const std::vector<double>& along = axis == TableAxis::horizontal ? columnBoundaries_ : rowBoundaries_;
    const std::vector<double>& across = axis == TableAxis::horizontal ? rowBoundaries_ : columnBoundaries_;
    auto drawLine = [&](std::int64_t l) {
      auto lineOf = [&](std::int64_t from, std::int64_t to) {
        const double at = across[std::size_t(l)], a = along[std::size_t(from)], b = along[std::size_t(to)];
        return axis == TableAxis::horizontal ? QLineF(a, at, b, at) : QLineF(at, a, at, b);
      };
      // The first segment and the look of the solid stretch not drawn yet. For looks A, A, B, B
      // the stretch from 0 to 2 is drawn when the first B arrives, and 2 to 4 by the last flush.
      std::optional<std::pair<std::int64_t, TableBorderProperty>> run;
      auto flush = [&](std::int64_t to) {
        if (run) borders.draw(lineOf(run->first, to), run->second);
        run.reset();
      };
      std::int64_t end = s0;
      for (std::int64_t s = s0; s <= s1; s += segmentStep) {
        end = std::min(s + segmentStep, segments);
        TableBorderProperty property = e.borderAt(axis, l, s);
        if (property.strokeStyle() != StrokeStyle::solid) {
          // The pending solid stretch ends where a patterned segment begins. Patterned segments
          // are never joined, so each starts its own pattern, as in the export.
          flush(s);
          borders.draw(lineOf(s, end), property);
        } else if (!run || !(run->second == property)) {
          flush(s);
          run.emplace(s, std::move(property));
        }
      }
      flush(end);
    };
    for (std::int64_t l = first; l <= last; l += step) drawLine(l);
    if ((last - first) % step != 0) drawLine(last);
  };
  // Bands r0 to r1 are enclosed by the lines r0 to r1 + 1, hence the extra line.
  drawAxis(TableAxis::horizontal, r0, std::min(r1 + 1, rows), rowStep, c0, c1, columns, columnStep);
  drawAxis(TableAxis::vertical, c0, std::min(c1 + 1, columns), columnStep, r0, r1, rows, rowStep);
}

// Nothing is clipped to the viewport: a table that overlaps it is written whole. The root svg
// element must exist already, else nothing is written.
void TableRenderer::buildSvg(XmlDocument& xml, const NoteData&, const QRectF& viewport) const {
  if (!RectHelper::overlaps(rect_, viewport)) return;
  XmlElement* svg = xml.firstChild(QStringLiteral("svg"));
  if (!svg) return;
  const TableElement& e = element();
  auto n = [](double v) { return svgNumber(v); };
  XmlHelper::createElement(*svg, "rect",
                           {{"x", n(rect_.x())},
                            {"y", n(rect_.y())},
                            {"width", n(rect_.width())},
                            {"height", n(rect_.height())},
                            {"fill", svgColor(e.fillColor())},
                            {"fill-opacity", svgOpacity(e.fillColor())},
                            {"stroke", "none"}});
  const std::int64_t rows = rowCount(), columns = columnCount();
  for (std::int64_t r = 0; r < rows && !e.cells().empty(); ++r) {
    for (std::int64_t c = 0; c < columns; ++c) {
      const SRGBColor fill = e.cellAt(r, c).fillColor();
      // A transparent cell needs no element, as the table's own fill shows through.
      if (fill.a() == 0) continue;
      const QRectF cell = cellRect(r, c);
      XmlHelper::createElement(*svg, "rect",
                               {{"x", n(cell.x())},
                                {"y", n(cell.y())},
                                {"width", n(cell.width())},
                                {"height", n(cell.height())},
                                {"fill", svgColor(fill)},
                                {"fill-opacity", svgOpacity(fill)}});
    }
  }
  auto line = [&](QLineF l, const TableBorderProperty& border) {
    const double w = tableBorderWidth(border);
    if (w <= 0) return;
    XmlAttributes attributes{{"x1", n(l.x1())},
                             {"y1", n(l.y1())},
                             {"x2", n(l.x2())},
                             {"y2", n(l.y2())},
                             {"stroke", svgColor(border.color())},
                             {"stroke-opacity", svgOpacity(border.color())},
                             {"stroke-width", n(w)}};
    if (border.strokeStyle() != StrokeStyle::solid) {
      // For an overflowing width both lengths are 0, which SVG renders as a solid line, the same
      // as on screen.
      const DashPattern p = dashPattern(border);
      attributes.emplace_back("stroke-dasharray", n(p.dash) + "," + n(p.gap));
    }
    attributes.emplace_back("stroke-linecap", border.strokeStyle() == StrokeStyle::dotted ? "round" : "butt");
    XmlHelper::createElement(*svg, "line", attributes);
  };
  // There is one line more than there are rows or columns. A table of 2 rows and 3 columns has 3
  // times 3 horizontal and 4 times 2 vertical segments.
  for (std::int64_t l = 0; l <= rows; ++l)
    for (std::int64_t s = 0; s < columns; ++s) line(borderLine(TableAxis::horizontal, l, s), e.borderAt(TableAxis::horizontal, l, s));
  for (std::int64_t l = 0; l <= columns; ++l)
    for (std::int64_t s = 0; s < rows; ++s) line(borderLine(TableAxis::vertical, l, s), e.borderAt(TableAxis::vertical, l, s));
}

// The sizes are relative weights and need no scaling, as the new renderer spreads them over the
// new rectangle. Border widths stay as they are, whatever the stroke scale.
std::shared_ptr<RendererBase> TableRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                              double scaleY, double shear, double strokeScale) const {
  (void)strokeScale;
  const QPointF corner = rect_.topLeft();
  // Moves the rectangle's top-left corner to the position and scales distances from it. With the
  // corner at (10, 20), scales 2 and 1 and position (0, 0), the point (110, 70) goes to (200, 50).
  auto place = [&](QPointF p) {
    const QPointF d = p - corner;
    return QPointF(d.x() * scaleX, d.y() * scaleY) + position;
  };
  TableElement moved = element()
                           .withFirstPosition(place(element().firstPosition()))
                           .withSecondPosition(place(element().secondPosition()))
                           .withRotation(rotation)
                           .withShear(shear);
  return std::make_shared<TableRenderer>(std::move(moved), layer());
}

}  // namespace quillet
