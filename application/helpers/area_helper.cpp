/*
 * Answers which areas of a page lie under a point, with both lookups going through AreaHelper::hit
 * on the sign-corrected rectangle, and picks an unused name for a new area.
 */
#include <application/helpers/area_helper.h>

#include <quillet_api/models/page/document_page.h>

namespace quillet {

QRectF AreaHelper::rect(const Area& area) {
  const double w = area.width(), h = area.height();
  const QPointF p = area.position();
  // Position (10, 0) with size (-4, 5) gives left 6, top 0, width 4, height 5.
  return QRectF(w < 0 ? p.x() + w : p.x(), h < 0 ? p.y() + h : p.y(), std::abs(w), std::abs(h));
}

bool AreaHelper::hit(const Area& area, QPointF point, double tolerance) {
  const QRectF r = rect(area).adjusted(-tolerance, -tolerance, tolerance, tolerance);
  return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

std::optional<Area> DocumentAreaHelper::getArea(const DocumentPage& page, QPointF point) {
  for (const Area& area : page.areas())
    if (AreaHelper::hit(area, point)) return area;
  return std::nullopt;
}

std::vector<Area> DocumentAreaHelper::getAreas(const DocumentPage& page, QPointF point, double tolerance) {
  std::vector<Area> hits;
  for (const Area& area : page.areas())
    if (AreaHelper::hit(area, point, tolerance)) hits.push_back(area);
  return hits;
}

QString DocumentPageHelper::createAreaName(const DocumentPage& page, const std::function<QString(int)>& areaIndex) {
  // With "Area 1" and "Area 3" present, n starts at 3, which is taken, so "Area 4" results. The
  // loop relies on areaIndex giving a different text for each n.
  int n = static_cast<int>(page.areas().size()) + 1;
  QString name = areaIndex(n);
  while (page.getAreaByName(name)) name = areaIndex(++n);
  return name;
}

}  // namespace quillet
