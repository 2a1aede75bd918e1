#pragma once

#include <application/handlers/handler_mixins.h>
#include <quillet_api/models/tool/shape_tools.h>

namespace quillet {

// The shape tool: drags out shape elements in one colour. Its option bar
// adds the toggles of drawing from the centre and of the constraint.
class ShapeHandler : public ColoredHandler<ToolHandler<ShapeTool>> {
 public:
  using ColoredHandler::ColoredHandler;

 protected:
  std::vector<ColorToolbar::Toggle> toolbarActions(HandlerHost& host) override;
};

}  // namespace quillet
