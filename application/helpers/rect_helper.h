#pragma once

#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace quillet {

namespace RectHelper {

// Left and right swapped when left > right, top and bottom likewise; a NaN
// edge swaps nothing.
QRectF normalized(const QRectF& rect);
// Top-left, top-right, bottom-right, bottom-left, turned about the centre.
std::array<QPointF, 4> toPolygon(const QRectF& rect, double rotation = 0);
// The smallest rectangle holding every point; the zero rectangle for none.
QRectF boundsOf(std::span<const QPointF> points);
// Whether the two rectangles share inner points; touching edges do not count.
bool overlaps(const QRectF& a, const QRectF& b);

}  // namespace RectHelper

namespace RectsHelper {

// The union of the rectangles by their edges (a NaN edge gives NaN); none
// for no rectangles.
std::optional<QRectF> expandRects(const std::vector<QRectF>& rects);

}  // namespace RectsHelper

}  // namespace quillet
