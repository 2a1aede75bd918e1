#pragma once

#include <application/handlers/handler.h>
#include <quillet_api/models/tool/selection_tools.h>

namespace quillet {

// Places ready-made elements, areas and assets: they follow the pointer as
// a preview and each release places another copy with fresh ids, as one
// undo step.
class ImportHandler : public ToolHandler<ImportTool> {
 public:
  explicit ImportHandler(ImportTool tool);

  std::optional<Qt::CursorShape> cursor() const override { return Qt::ClosedHandCursor; }
  void onPointerHover(const PointerEvent& event, const EventContext& context) override;
  void onPointerMove(const PointerEvent& event, const EventContext& context) override;
  void onPointerUp(const PointerEvent& event, const EventContext& context) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;
  // Drops from the asset cache what only the preview used.
  void dispose(HandlerHost& host) override;

  QPointF position() const { return position_; }
  // What the import makes besides the elements and areas (its export
  // presets, packs, pages): sent with the first placement, in its undo step.
  void placeWith(std::vector<DocumentEvent> events) { placedWith_ = std::move(events); }

 private:
  void updatePosition(QPointF localPosition, const EventContext& context);

  Renderers renderers_;
  QPointF position_;
  std::vector<DocumentEvent> placedWith_;
};

}  // namespace quillet
