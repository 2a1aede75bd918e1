/*
 * Joins the sources of a property's paint with those of its fill or, for a ShapeProperty, of its
 * shape. The paint's sources come first and repeats are kept.
 */
#include <quillet_api/models/property/property.h>

namespace quillet {

namespace {

List<QString> concatenated(const List<QString>& a, const List<QString>& b) {
  if (b.empty()) return a;
  if (a.empty()) return b;
  auto all = a.toVector();
  all.insert(all.end(), b.begin(), b.end());
  return List<QString>(std::move(all));
}

}  // namespace

List<QString> Property::sources() const {
  if (auto p = as<PenProperty>()) return concatenated(p->paint().sources(), p->fillPaint().sources());
  if (auto p = as<ShapeProperty>()) return concatenated(p->paint().sources(), p->shape().sources());
  // PolygonProperty is taken as the one remaining kind and dereferenced untested, so a new kind
  // needs a branch above.
  const auto& polygon = *as<PolygonProperty>();
  return concatenated(polygon.paint().sources(), polygon.fillPaint().sources());
}

}  // namespace quillet
