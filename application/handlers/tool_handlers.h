/*
 * The one class defined here is the grid's. It is a tool handler and a pointer manipulation
 * handler at once, so the object that holds the grid tool's data also applies it to pointer
 * positions. Selecting it reports a toggle, and from then on its work is to map positions and to
 * supply foregrounds.
 */
#pragma once

// Every tool's handler for the factory: those still on the base's behaviour
// here, the others in their own files, included below.

#include <application/handlers/action_handlers.h>
#include <application/handlers/area_handler.h>
#include <application/handlers/asset_handler.h>
#include <application/handlers/barcode_handler.h>
#include <application/handlers/eye_dropper_handler.h>
#include <application/handlers/hand_handler.h>
#include <application/handlers/handler_mixins.h>
#include <application/handlers/history_handlers.h>
#include <application/handlers/import_handler.h>
#include <application/handlers/label_handler.h>
#include <application/handlers/laser_handler.h>
#include <application/handlers/polygon_handler.h>
#include <application/handlers/presentation_handler.h>
#include <application/handlers/ruler_handler.h>
#include <application/handlers/shape_handler.h>
#include <application/handlers/spacer_handler.h>
#include <application/handlers/stamp_handler.h>
#include <application/handlers/table_handler.h>
#include <application/handlers/texture_handler.h>
#include <quillet_api/models/tool/canvas_tools.h>
#include <quillet_api/models/tool/drawing_tools.h>
#include <quillet_api/models/tool/label_tool.h>
#include <quillet_api/models/tool/placing_tools.h>
#include <quillet_api/models/tool/selection_tools.h>
#include <quillet_api/models/tool/shape_tools.h>
#include <quillet_api/models/tool/table_tool.h>

namespace quillet {

// Toggled overlays that move the pointer of other tools.
class GridHandler : public ToolHandler<GridTool>, public PointerManipulationHandler {
 public:
  using ToolHandler::ToolHandler;
  SelectState onSelected(HandlerHost& host) override {
    (void)host;
    // The returned state is the whole effect of selection: neither the handler nor the host is
    // changed here.
    return SelectState::toggle;
  }
  // Keeps nothing between calls: the result comes from the tool's data, the position and the
  // camera transform, and the viewport's size has no influence on it.
  QPointF getPointerPosition(QPointF position, QSizeF viewportSize, const CameraTransform& transform) const override {
    (void)viewportSize;
    return snapToGrid(data(), position, transform);
  }
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;
};

}  // namespace quillet
