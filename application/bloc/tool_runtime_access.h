#pragma once

// What the tool handlers of the bloc ask of the tool runtime, when the
// editor runtime has one (it implements this beside DocumentRuntime).

#include <quillet_api/models/tool/tool.h>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace quillet {

class ToolRuntimeAccess {
 public:
  virtual ~ToolRuntimeAccess() = default;

  // The position of the active tool in the tool bar; none without one.
  virtual std::optional<int> toolIndex() const = 0;
  virtual void setToolIndex(int index) = 0;
  // The tool the active handler runs; none when it runs no tool of the bar.
  virtual std::optional<Tool> currentTool() const = 0;
  virtual std::optional<int> temporaryIndex() const = 0;
  virtual std::optional<Tool> temporaryTool() const = 0;
  // The selected tools, in the selection's order; none without a selection of tools.
  virtual std::optional<std::vector<Tool>> toolSelection() const = 0;
  virtual void setToolSelection(std::vector<Tool> tools) = 0;

  // Brings the active handler, its foregrounds, cursor and options up to date.
  virtual QCoro::Task<> updateTool(Tool tool) = 0;
  // Refreshes the toggleable handlers of the changed tools.
  virtual QCoro::Task<> updateTogglingTools(std::vector<Tool> changed) = 0;
  virtual QCoro::Task<> updateTemporaryTool(Tool tool) = 0;
};

}  // namespace quillet
