#pragma once

// While an area of the page is entered, the canvas draws nothing outside it:
// what is placed then goes inside it, so that it shows where it is stored.

#include <quillet_api/models/element/pad_element.h>
#include <record_kit/core/list.h>

#include <QPointF>
#include <QRectF>

namespace quillet {

// The offset that moves `bounds` into `area`: the least that does; along an
// axis where `bounds` is the larger, the one that lines up their starts.
QPointF offsetIntoArea(const QRectF& bounds, const QRectF& area);

// The nearest point of the area: the point itself when it lies inside.
QPointF clampIntoArea(QPointF point, const QRectF& area);

// The elements moved together by the offset that puts their shown bounds
// into the area, taken before any set-up (a label's as its position). An
// element with no bounds to measure moves with the others, or stays alone.
List<PadElement> placeInArea(const List<PadElement>& elements, const QRectF& area);

}  // namespace quillet
