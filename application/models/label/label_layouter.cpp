/*
 * Stateless arithmetic on a label's position, constraint and alignment, giving its text a wrap
 * width, a box height and an offset.
 */
#include <application/models/label/label_layouter.h>

#include <application/helpers/area_helper.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillet {

double LabelElementLayouter::getHeight(const LabelElement& element, double height) {
  const double length = element.constraint().length();
  // A comparison with NaN is false, so without these checks an unknown height would be replaced by
  // the length, and an unknown length would replace the height.
  if (std::isnan(height) || std::isnan(length) || height >= length) return height;
  return length;
}

QPointF LabelElementLayouter::getOffset(const LabelElement& element, double height) {
  const QPointF position = element.position();
  switch (element.areaProperty().alignment()) {
    case VerticalAlignment::top: return position;
    case VerticalAlignment::center: return position + QPointF(0, height / 2);
    case VerticalAlignment::bottom: return position + QPointF(0, height);
  }
  return position;
}

double LabelElementLayouter::getMaxWidth(const LabelElement& element, const std::optional<Area>& area) {
  const ElementConstraint& constraint = element.constraint();
  const double limit = constraint.size() > 0 ? constraint.size() : std::numeric_limits<double>::infinity();
  if (!constraint.includeArea() || !area) return limit;
  const double x = element.position().x();
  // With x at 30, a limit of 100 and a right edge at 90 this is min(130, 90) - 30 = 60.
  return std::min(x + limit, AreaHelper::rect(*area).right()) - x;
}

}  // namespace quillet
