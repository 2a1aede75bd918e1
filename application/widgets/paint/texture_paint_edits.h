#pragma once

// What each control of the texture paint field makes of the paint it shows:
// pure functions, so the field holds no state of its own.

#include <quillet_api/models/paint/element_paint.h>

#include <QString>

#include <cstdint>

namespace quillet {

enum class PaintKind { solid, gradient, image, svg };
enum class GradientKind { linear, radial };

PaintKind paintKindOf(const ElementPaint& paint);
GradientKind gradientKindOf(const ElementGradient& gradient);

// The given stops, or the default black-to-white pair when there are none.
List<ElementGradientStop> effectiveStops(const List<ElementGradientStop>& stops);
// Where a new stop goes: 0.5 without stops, 1 with one, else the middle of
// the widest gap (the first of equal ones), within 0 … 1.
double findNewStopOffset(const List<ElementGradientStop>& stops);
List<ElementGradientStop> sortStops(std::vector<ElementGradientStop> stops);
// The effective stops with a stop added (the colour of the last stop as
// listed, black for none), replaced or removed; each sorted by offset.
List<ElementGradientStop> addStop(const List<ElementGradientStop>& stops);
List<ElementGradientStop> changeStop(const List<ElementGradientStop>& stops, int index, ElementGradientStop stop);
List<ElementGradientStop> removeStop(const List<ElementGradientStop>& stops, int index);
// "13%" for 0.125: the offset as a whole percentage, halves away from zero.
QString stopPercentText(double offset);

// A new colour from the colour field: the tint of an image or SVG paint, or
// a solid colour; each keeps the old alpha (and blur).
ElementPaint paintWithColor(const ElementPaint& paint, SRGBColor color);
ElementPaint paintWithBlur(const ElementPaint& paint, double blur);
ElementPaint paintWithScale(const ElementPaint& paint, double scale);
// The paint of another kind, from the paint's own colour or, without one,
// `defaultColor` (the colour that stands out on the page).
ElementPaint paintOfKind(const ElementPaint& paint, PaintKind kind, SRGBColor defaultColor);
// The default gradient of that kind, whatever the old one held; the same
// gradient when it is already of that kind.
ElementGradient gradientOfKind(const ElementGradient& gradient, GradientKind kind);
// Radial gradients: the focal point switched on at the centre, or off.
ElementGradient withFocalPoint(const RadialElementGradient& gradient, bool on);
// A stop's colour with the alpha of the old one; the alpha truncated.
SRGBColor withAlphaOf(SRGBColor color, SRGBColor alphaFrom);
SRGBColor withAlphaValue(SRGBColor color, double alpha);

}  // namespace quillet
