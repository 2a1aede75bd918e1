/*
 * Turns one paint and one control's input into a new paint, and does the same for gradients and
 * their stops. Nothing is kept between calls, and the arguments are never changed. The stop edits
 * share one path: the effective stops are copied into a vector, edited there and sorted again, so
 * callers get a list ordered by offset. The paint edits test the concrete kind and keep what the
 * control doesn't touch, such as alpha or blur.
 */
#include <application/widgets/paint/texture_paint_edits.h>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

const SRGBColor kPaintBlack(0xFF000000);
const SRGBColor kPaintWhite(0xFFFFFFFF);

std::vector<ElementGradientStop> stopVector(const List<ElementGradientStop>& stops) {
  return std::vector<ElementGradientStop>(stops.begin(), stops.end());
}

}  // namespace

// Anything that is none of the three tested kinds counts as solid, so a further paint type needs
// its own test here.
PaintKind paintKindOf(const ElementPaint& paint) {
  if (paint.is<GradientElementPaint>()) return PaintKind::gradient;
  if (paint.is<ImageElementPaint>()) return PaintKind::image;
  if (paint.is<SvgElementPaint>()) return PaintKind::svg;
  return PaintKind::solid;
}

GradientKind gradientKindOf(const ElementGradient& gradient) {
  return gradient.is<RadialElementGradient>() ? GradientKind::radial : GradientKind::linear;
}

// The stop edits start from this list, so an index taken from the effective stops points at the
// same stop even when the gradient itself lists none.
List<ElementGradientStop> effectiveStops(const List<ElementGradientStop>& stops) {
  if (!stops.empty()) return stops;
  return LinearElementGradient().stops();
}

double findNewStopOffset(const List<ElementGradientStop>& stops) {
  if (stops.empty()) return 0.5;
  if (stops.size() == 1) return 1.0;
  std::vector<double> offsets;
  for (const auto& stop : stops) offsets.push_back(stop.offset());
  // The gaps are measured between neighbours by offset, whatever order the stops were listed in.
  std::stable_sort(offsets.begin(), offsets.end());
  std::size_t widest = 0;
  // With offsets 0, 0.2 and 1 the second gap (0.8) beats the first (0.2), so the result is 0.6.
  // With two stops the loop doesn't run and the only gap is used.
  for (std::size_t i = 1; i + 1 < offsets.size(); ++i)
    if (offsets[i + 1] - offsets[i] > offsets[widest + 1] - offsets[widest]) widest = i;
  // Stops outside 0 … 1 can put the middle outside too, hence the clamp.
  return std::clamp((offsets[widest] + offsets[widest + 1]) / 2, 0.0, 1.0);
}

// The stable sort keeps stops of equal offset in their listed order, which decides the colours on
// either side of a hard edge.
List<ElementGradientStop> sortStops(std::vector<ElementGradientStop> stops) {
  std::stable_sort(stops.begin(), stops.end(),
                   [](const ElementGradientStop& a, const ElementGradientStop& b) { return a.offset() < b.offset(); });
  return List<ElementGradientStop>(std::move(stops));
}

List<ElementGradientStop> addStop(const List<ElementGradientStop>& stops) {
  std::vector<ElementGradientStop> list = stopVector(effectiveStops(stops));
  const SRGBColor color = list.empty() ? kPaintBlack : list.back().color();
  list.push_back(ElementGradientStop(findNewStopOffset(effectiveStops(stops)), color));
  return sortStops(std::move(list));
}

// The index counts in the effective stops before sorting, and the changed stop may move: with
// offsets 0, 0.5 and 1, setting stop 0 to 0.8 makes it stop 1. An index out of range changes no
// stop.
List<ElementGradientStop> changeStop(const List<ElementGradientStop>& stops, int index, ElementGradientStop stop) {
  std::vector<ElementGradientStop> list = stopVector(effectiveStops(stops));
  if (index >= 0 && index < int(list.size())) list[std::size_t(index)] = std::move(stop);
  return sortStops(std::move(list));
}

// No minimum is kept here: the caller decides whether a stop may go.
List<ElementGradientStop> removeStop(const List<ElementGradientStop>& stops, int index) {
  std::vector<ElementGradientStop> list = stopVector(effectiveStops(stops));
  if (index >= 0 && index < int(list.size())) list.erase(list.begin() + index);
  return sortStops(std::move(list));
}

QString stopPercentText(double offset) { return QString::number(std::llround(offset * 100)) + u'%'; }

SRGBColor withAlphaOf(SRGBColor color, SRGBColor alphaFrom) { return color.withValues({}, {}, {}, alphaFrom.a()); }

// The fraction is cut before clamping: 127.9 gives 127, and 300 gives 255.
SRGBColor withAlphaValue(SRGBColor color, double alpha) {
  return color.withValues({}, {}, {}, std::clamp(int(alpha), 0, 255));
}

ElementPaint paintWithColor(const ElementPaint& paint, SRGBColor color) {
  if (auto image = paint.as<ImageElementPaint>()) return image->withTint(withAlphaOf(color, image->tint()));
  if (auto svg = paint.as<SvgElementPaint>()) return svg->withTint(withAlphaOf(color, svg->tint()));
  // A gradient lands here too and becomes a solid paint with its preview colour's alpha.
  return SolidElementPaint({.color = withAlphaOf(color, paint.previewColor()), .blur = paint.blur()});
}

ElementPaint paintWithBlur(const ElementPaint& paint, double blur) {
  if (auto p = paint.as<SolidElementPaint>()) return p->withBlur(blur);
  if (auto p = paint.as<ImageElementPaint>()) return p->withBlur(blur);
  if (auto p = paint.as<SvgElementPaint>()) return p->withBlur(blur);
  // Only a gradient is left after the three tests, so its pointer is used unchecked; a new paint
  // kind needs a line above.
  return paint.as<GradientElementPaint>()->withBlur(blur);
}

ElementPaint paintWithScale(const ElementPaint& paint, double scale) {
  if (auto p = paint.as<ImageElementPaint>()) return p->withScale(scale);
  if (auto p = paint.as<SvgElementPaint>()) return p->withScale(scale);
  return paint;
}

ElementPaint paintOfKind(const ElementPaint& paint, PaintKind kind, SRGBColor defaultColor) {
  const SRGBColor base = paint.realColor().value_or(defaultColor);
  switch (kind) {
    case PaintKind::solid: return SolidElementPaint({.color = base, .blur = paint.blur()});
    case PaintKind::gradient: {
      if (paint.is<GradientElementPaint>()) return paint;
      // Both ends share the base's alpha: 0x80FF0000 runs to 0x80FFFFFF, so only the colour fades.
      const List<ElementGradientStop> stops{ElementGradientStop(0, base),
                                            ElementGradientStop(1, withAlphaOf(kPaintWhite, base))};
      return GradientElementPaint({.gradient = LinearElementGradient({.stops = stops}), .blur = paint.blur()});
    }
    case PaintKind::image:
      if (paint.is<ImageElementPaint>()) return paint;
      // A pattern starts with an opaque white tint and not the old colour; of the old paint only
      // the blur is carried over.
      return ImageElementPaint({.source = QString(), .tint = kPaintWhite, .scale = 0.25, .blur = paint.blur()});
    case PaintKind::svg:
      if (paint.is<SvgElementPaint>()) return paint;
      return SvgElementPaint({.source = QString(), .tint = kPaintWhite, .scale = 0.25, .blur = paint.blur()});
  }
  return paint;
}

ElementGradient gradientOfKind(const ElementGradient& gradient, GradientKind kind) {
  if (gradientKindOf(gradient) == kind) return gradient;
  if (kind == GradientKind::linear) return LinearElementGradient();
  return RadialElementGradient();
}

ElementGradient withFocalPoint(const RadialElementGradient& gradient, bool on) {
  if (on) return gradient.withFocal(gradient.center());
  // The focal radius goes back to 0 as well, so switching the focal point on again doesn't bring
  // an old radius back.
  return gradient.withFocal(std::nullopt).withFocalRadius(0.0);
}

}  // namespace quillet
