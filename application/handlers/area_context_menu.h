#pragma once

// What can be done with one area of a page: rename it, enter or leave it,
// copy it onto other pages, delete it, show its properties, and act on the
// elements in it (another collection, another layer, a pack component) or
// export it. The area tool shows it on the canvas; a list of areas elsewhere
// leaves out the entries that only make sense on the canvas.

#include <application/bloc/document_state.h>
#include <application/handlers/context_menu_entry.h>
#include <quillet_api/models/page/area.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillet {

class HandlerHost;

// Where a new area is placed.
enum class AreaPositionMode {
  // Its top-left corner at the page origin.
  origin,
  // Centred on the middle of the part of the page the view shows.
  currentCenter,
};

struct AreaMenuOptions {
  // Adds rename and enter or exit.
  bool canvas = true;
  // The page the area lies on; none for the current page.
  std::optional<QString> pageName;
};

// The elements whose renderer lies in the area, and their ids, in renderer order.
std::vector<PadElement> areaElements(const HandlerHost& host, const Area& area);
QStringList areaElementIds(const HandlerHost& host, const Area& area);
// The elements of the current page with those ids, in renderer order.
std::vector<PadElement> elementsWithIds(const HandlerHost& host, const QStringList& ids);

// The entries capture the state as it is now: labels, the pages offered and
// the elements acted on do not follow later changes.
ContextMenuEntries buildAreaContextMenu(HandlerHost& host, const DocumentLoadSuccess& state, const Area& area,
                                        AreaMenuOptions options = {});
// The entries that act on a rectangle and these elements of the current
// page: change collection, move to layer, and export (SVG, image, PDF).
// A selection passes an unnamed area over its bounds.
ContextMenuEntries buildGeneralAreaContextMenu(HandlerHost& host, const DocumentLoadSuccess& state, const Area& area,
                                               const QStringList& elements);

}  // namespace quillet
