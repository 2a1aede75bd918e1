#pragma once

#include <application/handlers/pasting_handler.h>
#include <quillet_api/models/tool/canvas_tools.h>

namespace quillet {

// Drags out a texture element with the tool's texture; a rectangle without
// width or height places nothing.
class TextureHandler : public PastingHandler<ToolHandler<TextureTool>> {
 public:
  using PastingHandler::PastingHandler;

  std::optional<Qt::CursorShape> cursor() const override { return Qt::CrossCursor; }

 protected:
  std::vector<PadElement> transformElements(const QRectF& rect, const QString& collection,
                                            HandlerHost& host) const override;
  PastingConstraints constraints() const override {
    return {data().constrainedWidth(), data().constrainedHeight(), data().constrainedAspectRatio()};
  }
  bool normalizesRectangle() const override { return true; }
};

}  // namespace quillet
