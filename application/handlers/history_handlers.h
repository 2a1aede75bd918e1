#pragma once

#include <application/handlers/handler.h>
#include <quillet_api/models/tool/selection_tools.h>

namespace quillet {

// Undo and redo as tool-bar buttons: choosing one steps the document's
// history once and never makes it the active tool; the button is disabled
// when there is nothing to step to.
class UndoHandler : public ToolHandler<UndoTool> {
 public:
  using ToolHandler::ToolHandler;
  SelectState onSelected(HandlerHost& host) override;
  ToolStatus getStatus(HandlerHost& host) const override;
};

class RedoHandler : public ToolHandler<RedoTool> {
 public:
  using ToolHandler::ToolHandler;
  SelectState onSelected(HandlerHost& host) override;
  ToolStatus getStatus(HandlerHost& host) const override;
};

}  // namespace quillet
