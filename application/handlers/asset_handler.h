#pragma once

#include <application/handlers/handler.h>
#include <quillet_api/models/tool/placing_tools.h>

namespace quillet {

// The asset tool: a tap runs the import of its kind (a file dialog, the
// camera or SVG text) and places what it gives where the tap was.
class AssetHandler : public ToolHandler<AssetTool> {
 public:
  using ToolHandler::ToolHandler;

  void onTapUp(const TapUpDetails& details, const EventContext& context) override;
  std::optional<Qt::CursorShape> cursor() const override { return Qt::CrossCursor; }
};

}  // namespace quillet
