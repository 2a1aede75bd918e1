#pragma once

#include <quillet_api/models/page/area.h>

#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

namespace quillet {

class DocumentPage;

namespace AreaHelper {

// The area's rectangle with a non-negative size: a negative width or height
// extends left of or above its position.
QRectF rect(const Area& area);
// Whether the rectangle grown by tolerance on every side contains the point
// (left and top edges inclusive, right and bottom exclusive).
bool hit(const Area& area, QPointF point, double tolerance = 0);

}  // namespace AreaHelper

namespace DocumentAreaHelper {

// The first area of the page that contains the point.
std::optional<Area> getArea(const DocumentPage& page, QPointF point);
// Every area hit within the tolerance, in page order.
std::vector<Area> getAreas(const DocumentPage& page, QPointF point, double tolerance);

}  // namespace DocumentAreaHelper

namespace DocumentPageHelper {

// The first default area name ("Area <n>" in English) not used on the page,
// counting from the number of areas plus one. areaIndex is the localized
// message for n.
QString createAreaName(const DocumentPage& page, const std::function<QString(int)>& areaIndex);

}  // namespace DocumentPageHelper

}  // namespace quillet
