#pragma once

#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/label_tool.h>

namespace quillet {

// Label tools: the foreground colour of new labels and its alpha.
class LabelToolSelection : public ToolKindSelection<LabelTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

}  // namespace quillet
