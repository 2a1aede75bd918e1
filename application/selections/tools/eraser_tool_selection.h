#pragma once

#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/drawing_tools.h>

namespace quillet {

// Eraser tools: the erase mode, the width, which elements are hit and
// whether every kind of element is erased.
class EraserToolSelection : public ToolKindSelection<EraserTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

}  // namespace quillet
