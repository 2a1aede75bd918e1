#pragma once

// The handlers of the tools whose behaviour is still the base's: each gets
// its own file when it gains behaviour of its own.

#include <application/handlers/handler_mixins.h>
#include <application/handlers/ruler_handler.h>
#include <application/handlers/shape_handler.h>
#include <quillet_api/models/tool/canvas_tools.h>
#include <quillet_api/models/tool/drawing_tools.h>
#include <quillet_api/models/tool/label_tool.h>
#include <quillet_api/models/tool/placing_tools.h>
#include <quillet_api/models/tool/selection_tools.h>
#include <quillet_api/models/tool/shape_tools.h>
#include <quillet_api/models/tool/table_tool.h>

namespace quillet {

#define QUILLET_PLAIN_HANDLER(Name, ToolType) \
  class Name : public ToolHandler<ToolType> { \
   public:                                    \
    using ToolHandler<ToolType>::ToolHandler; \
  };

QUILLET_PLAIN_HANDLER(HandHandler, HandTool)
QUILLET_PLAIN_HANDLER(ImportHandler, ImportTool)
QUILLET_PLAIN_HANDLER(UndoHandler, UndoTool)
QUILLET_PLAIN_HANDLER(RedoHandler, RedoTool)
QUILLET_PLAIN_HANDLER(LabelHandler, LabelTool)
QUILLET_PLAIN_HANDLER(EraserHandler, EraserTool)
QUILLET_PLAIN_HANDLER(CollectionHandler, CollectionTool)
QUILLET_PLAIN_HANDLER(AreaHandler, AreaTool)
QUILLET_PLAIN_HANDLER(StampHandler, StampTool)
QUILLET_PLAIN_HANDLER(PresentationHandler, PresentationTool)
QUILLET_PLAIN_HANDLER(SpacerHandler, SpacerTool)
QUILLET_PLAIN_HANDLER(FullScreenHandler, FullScreenTool)
QUILLET_PLAIN_HANDLER(AssetHandler, AssetTool)
QUILLET_PLAIN_HANDLER(ExportHandler, ExportTool)
QUILLET_PLAIN_HANDLER(TextureHandler, TextureTool)
QUILLET_PLAIN_HANDLER(EyeDropperHandler, EyeDropperTool)

#undef QUILLET_PLAIN_HANDLER

// The coloured tools not yet drawing: their option bar already works.
class LaserHandler : public ColoredHandler<ToolHandler<LaserTool>> {
 public:
  using ColoredHandler::ColoredHandler;
};
class TableHandler : public ColoredHandler<ToolHandler<TableTool>> {
 public:
  using ColoredHandler::ColoredHandler;
};
class BarcodeHandler : public ColoredHandler<ToolHandler<BarcodeTool>> {
 public:
  using ColoredHandler::ColoredHandler;
};
class PolygonHandler : public ColoredHandler<ToolHandler<PolygonTool>> {
 public:
  using ColoredHandler::ColoredHandler;
  // The polygon tool has an option bar of its own.
  std::shared_ptr<const HandlerToolbar> getToolbar(HandlerHost& host) override {
    (void)host;
    return nullptr;
  }
};

// Toggled overlays that move the pointer of other tools.
class GridHandler : public ToolHandler<GridTool>, public PointerManipulationHandler {
 public:
  using ToolHandler::ToolHandler;
  SelectState onSelected(HandlerHost& host) override {
    (void)host;
    return SelectState::toggle;
  }
  QPointF getPointerPosition(QPointF position, QSizeF viewportSize, const CameraTransform& transform) const override {
    (void)viewportSize;
    return snapToGrid(data(), position, transform);
  }
};

}  // namespace quillet
