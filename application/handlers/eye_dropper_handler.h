#pragma once

#include <application/handlers/handler.h>
#include <quillet_api/models/tool/canvas_tools.h>

#include <memory>

namespace quillet {

// Picks the colour of the page where the pointer is released, background
// included: the active drawing tool takes it, or, when the active tool does
// not draw in a colour, it goes to the clipboard as "#rrggbb".
class EyeDropperHandler : public ToolHandler<EyeDropperTool> {
 public:
  using ToolHandler::ToolHandler;
  ~EyeDropperHandler() override;

  std::optional<Qt::CursorShape> cursor() const override { return Qt::CrossCursor; }
  void onPointerUp(const PointerEvent& event, const EventContext& context) override;
  void dispose(HandlerHost& host) override;

 private:
  static QCoro::Task<> pick(std::shared_ptr<bool> alive, HandlerHost* host, QPointF point);

  // False once the handler is gone, for a pick still rendering.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
