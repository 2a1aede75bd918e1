/*
 * Turns a tool record into the handler that runs it. The pairing is a compile-time table of
 * template specializations, one row per record type. Handler::fromTool visits the record held by
 * the tool, looks its type up in that table and constructs the paired handler from the record.
 */
#include <application/handlers/handler.h>

#include <application/handlers/eraser_handler.h>
#include <application/handlers/pen_handler.h>
#include <application/handlers/select_handler.h>
#include <application/handlers/tool_handlers.h>

namespace quillet {

namespace {

// Left undefined on purpose of the lookup: a type without a row is incomplete, so using its member
// type stops the build instead of picking a default.
template <class T>
struct HandlerOf;
// Each row is a full specialization, so a second row for the same tool type is a redefinition
// error.
#define QUILLET_HANDLER_OF(ToolType, HandlerType) \
  template <>                                     \
  struct HandlerOf<ToolType> {                    \
    using type = HandlerType;                     \
  };
QUILLET_HANDLER_OF(SelectTool, SelectHandler)
QUILLET_HANDLER_OF(HandTool, HandHandler)
QUILLET_HANDLER_OF(ImportTool, ImportHandler)
QUILLET_HANDLER_OF(UndoTool, UndoHandler)
QUILLET_HANDLER_OF(RedoTool, RedoHandler)
QUILLET_HANDLER_OF(LabelTool, LabelHandler)
QUILLET_HANDLER_OF(PenTool, PenHandler)
QUILLET_HANDLER_OF(EraserTool, EraserHandler)
QUILLET_HANDLER_OF(CollectionTool, CollectionHandler)
QUILLET_HANDLER_OF(AreaTool, AreaHandler)
QUILLET_HANDLER_OF(LaserTool, LaserHandler)
QUILLET_HANDLER_OF(ShapeTool, ShapeHandler)
QUILLET_HANDLER_OF(TableTool, TableHandler)
QUILLET_HANDLER_OF(StampTool, StampHandler)
QUILLET_HANDLER_OF(PresentationTool, PresentationHandler)
QUILLET_HANDLER_OF(SpacerTool, SpacerHandler)
QUILLET_HANDLER_OF(FullScreenTool, FullScreenHandler)
QUILLET_HANDLER_OF(AssetTool, AssetHandler)
QUILLET_HANDLER_OF(ExportTool, ExportHandler)
QUILLET_HANDLER_OF(TextureTool, TextureHandler)
QUILLET_HANDLER_OF(RulerTool, RulerHandler)
QUILLET_HANDLER_OF(GridTool, GridHandler)
QUILLET_HANDLER_OF(EyeDropperTool, EyeDropperHandler)
QUILLET_HANDLER_OF(BarcodeTool, BarcodeHandler)
QUILLET_HANDLER_OF(PolygonTool, PolygonHandler)
#undef QUILLET_HANDLER_OF

}  // namespace

std::unique_ptr<Handler> Handler::fromTool(const Tool& tool) {
  // A kind without a row above fails to compile, so every kind has a handler.
  return tool.visit([](const auto& record) -> std::unique_ptr<Handler> {
    using T = std::decay_t<decltype(record)>;
    // T is the bare record type, since rows are not keyed by const or reference types: const
    // PenTool& becomes PenTool and selects PenHandler.
    return std::make_unique<typename HandlerOf<T>::type>(record);
  });
}

}  // namespace quillet
