/*
 * Turns the details of an added page into a page: a given page is returned as it is, without the
 * backgrounds; otherwise a new page gets them and, if set, one initial area at (0, 0).
 */
#include <quillet_api/protocol/page_events.h>

namespace quillet {

DocumentPage PageAddedDetails::resolvePage(const List<Background>& backgrounds) const {
  if (page()) return *page();
  List<Area> areas;
  if (const auto& area = initialArea()) {
    areas = List<Area>{Area({.name = area->name(),
                             .width = area->width(),
                             .height = area->height(),
                             .position = QPointF(0, 0),
                             .isInitial = true})};
  }
  return DocumentPage({.backgrounds = backgrounds, .areas = std::move(areas)});
}

}  // namespace quillet
