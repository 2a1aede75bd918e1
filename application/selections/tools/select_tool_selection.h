#pragma once

#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/selection_tools.h>

namespace quillet {

// Select tools: the gesture (rectangle or lasso), proportional resizing
// and which elements a gesture catches.
class SelectToolSelection : public ToolKindSelection<SelectTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

}  // namespace quillet
