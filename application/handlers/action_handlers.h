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

// A stored export: opens the export dialog with its options.
class ExportHandler : public ToolHandler<ExportTool> {
 public:
  using ToolHandler::ToolHandler;
  SelectState onSelected(HandlerHost& host) override;
};

// Opens the collections dialog.
class CollectionHandler : public ToolHandler<CollectionTool> {
 public:
  using ToolHandler::ToolHandler;
  SelectState onSelected(HandlerHost& host) override;
};

}  // namespace quillet
