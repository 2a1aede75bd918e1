#pragma once

#include <application/handlers/handler.h>
#include <quillet_api/models/tool/canvas_tools.h>
#include <quillet_api/models/tool/drawing_tools.h>
#include <quillet_api/models/tool/placing_tools.h>

namespace quillet {

// Tools that act once when chosen and never become the active tool.

// Switches between full screen and a window.
class FullScreenHandler : public ToolHandler<FullScreenTool> {
 public:
  using ToolHandler::ToolHandler;
  SelectState onSelected(HandlerHost& host) override;
};

// The batch export dialog and the collections dialog have no screen yet:
// choosing them says so rather than doing nothing.
class ExportHandler : public ToolHandler<ExportTool> {
 public:
  using ToolHandler::ToolHandler;
  SelectState onSelected(HandlerHost& host) override;
};

class CollectionHandler : public ToolHandler<CollectionTool> {
 public:
  using ToolHandler::ToolHandler;
  SelectState onSelected(HandlerHost& host) override;
};

// Tools whose work has no implementation yet: choosing one says so and
// leaves the active tool as it was, rather than becoming a tool that does
// nothing on the canvas.
SelectState sayToolUnavailable(HandlerHost& host, const QString& what);

}  // namespace quillet
