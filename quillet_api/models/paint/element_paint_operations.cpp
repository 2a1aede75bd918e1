/*
 * Reads and changes the colour of a paint whatever its kind, and lists the sources it uses. The
 * methods test the kinds one after another with as<>. In previewColor and withAlpha the gradient
 * comes last and is dereferenced without a test, so a further kind of paint needs its own branch
 * before it.
 */
#include <quillet_api/models/paint/element_paint.h>

#include <algorithm>

namespace quillet {

namespace {

constexpr SRGBColor kOpaqueBlack(0xFF000000);

std::optional<SRGBColor> firstVisibleStop(const ElementGradient& gradient) {
  // Any alpha above zero counts as visible, and stops are tried in list order, not by position.
  for (const auto& stop : gradient.stops())
    if (stop.color().a()) return stop.color();
  return std::nullopt;
}

// Clamped before it narrows, so a huge alpha reads as opaque, not as what it wraps to.
SRGBColor replaceAlpha(SRGBColor color, std::int64_t alpha) {
  // An alpha of 300 becomes 255 and -5 becomes 0.
  return color.withValues({}, {}, {}, int(std::clamp<std::int64_t>(alpha, 0, 255)));
}

}  // namespace

SRGBColor ElementPaint::previewColor() const {
  if (auto p = as<SolidElementPaint>()) return p->color();
  if (auto p = as<ImageElementPaint>()) return p->tint();
  if (auto p = as<SvgElementPaint>()) return p->tint();
  // A gradient whose stops are all fully transparent, or that has none, previews as opaque black.
  return firstVisibleStop(as<GradientElementPaint>()->gradient()).value_or(kOpaqueBlack);
}

std::optional<SRGBColor> ElementPaint::realColor() const {
  if (auto p = as<SolidElementPaint>()) return p->color();
  if (auto p = as<GradientElementPaint>()) return firstVisibleStop(p->gradient());
  // Images and SVGs have no colour of their own here, whereas previewColor answers with their
  // tint.
  return std::nullopt;
}

ElementPaint ElementPaint::withAlpha(std::int64_t alpha) const {
  if (auto p = as<SolidElementPaint>()) return p->withColor(replaceAlpha(p->color(), alpha));
  if (auto p = as<ImageElementPaint>()) return p->withTint(replaceAlpha(p->tint(), alpha));
  if (auto p = as<SvgElementPaint>()) return p->withTint(replaceAlpha(p->tint(), alpha));
  const auto& paint = *as<GradientElementPaint>();
  std::vector<ElementGradientStop> stops;
  stops.reserve(paint.gradient().stops().size());
  // Each stop gets the same alpha, so differences in transparency along the gradient are lost and
  // a fully transparent stop can become visible.
  for (const auto& stop : paint.gradient().stops()) stops.push_back(stop.withColor(replaceAlpha(stop.color(), alpha)));
  return paint.withGradient(paint.gradient().withStops(List<ElementGradientStop>(std::move(stops))));
}

List<QString> ElementPaint::sources() const {
  if (auto p = as<ImageElementPaint>()) return {p->source()};
  if (auto p = as<SvgElementPaint>()) return {p->source()};
  return {};
}

}  // namespace quillet
