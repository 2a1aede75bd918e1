#include <quillet_api/models/paint/element_paint.h>

#include <algorithm>

namespace quillet {

namespace {

constexpr std::int64_t kOpaqueBlack = 0xFF000000;

std::optional<std::int64_t> firstVisibleStop(const ElementGradient& gradient) {
  for (const auto& stop : gradient.stops())
    if ((stop.color() >> 24) & 0xFF) return stop.color();
  return std::nullopt;
}

// An alpha outside 0..255 would spill over the colour's 32 bits, which
// reading masks away again: clamp it so a saved paint reads back the same.
std::int64_t replaceAlpha(std::int64_t color, std::int64_t alpha) {
  return (std::clamp<std::int64_t>(alpha, 0, 255) << 24) | (color & 0x00FFFFFF);
}

}  // namespace

std::int64_t ElementPaint::previewColor() const {
  if (auto p = as<SolidElementPaint>()) return p->color();
  if (auto p = as<ImageElementPaint>()) return p->tint();
  if (auto p = as<SvgElementPaint>()) return p->tint();
  return firstVisibleStop(as<GradientElementPaint>()->gradient()).value_or(kOpaqueBlack);
}

std::optional<std::int64_t> ElementPaint::realColor() const {
  if (auto p = as<SolidElementPaint>()) return p->color();
  if (auto p = as<GradientElementPaint>()) return firstVisibleStop(p->gradient());
  return std::nullopt;
}

ElementPaint ElementPaint::withAlpha(std::int64_t alpha) const {
  if (auto p = as<SolidElementPaint>()) return p->withColor(replaceAlpha(p->color(), alpha));
  if (auto p = as<ImageElementPaint>()) return p->withTint(replaceAlpha(p->tint(), alpha));
  if (auto p = as<SvgElementPaint>()) return p->withTint(replaceAlpha(p->tint(), alpha));
  const auto& paint = *as<GradientElementPaint>();
  std::vector<ElementGradientStop> stops;
  stops.reserve(paint.gradient().stops().size());
  for (const auto& stop : paint.gradient().stops()) stops.push_back(stop.withColor(replaceAlpha(stop.color(), alpha)));
  return paint.withGradient(paint.gradient().withStops(List<ElementGradientStop>(std::move(stops))));
}

List<QString> ElementPaint::sources() const {
  if (auto p = as<ImageElementPaint>()) return {p->source()};
  if (auto p = as<SvgElementPaint>()) return {p->source()};
  return {};
}

}  // namespace quillet
