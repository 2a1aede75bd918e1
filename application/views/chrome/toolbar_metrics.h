#pragma once

// The edit toolbar's sizes, from the toolbar size and row count settings.

#include <application/cubits/settings/settings_enums.h>

namespace quillet {

struct ToolbarMetrics {
  int button = 60;
  // The grid cell: the button and its margin.
  int cell = 64;
  double toolIcon = 22.5;
  double addIcon = 60.0 * 3 / 7;
  // The bar's extent across its direction.
  int thickness = 64;
};

ToolbarMetrics toolbarMetrics(ToolbarSize size, int rows);

// Where the current tool's caret points: from the bar toward the canvas.
enum class CaretDirection { up, down, left, right };
CaretDirection caretDirection(bool compact, ToolbarPosition position);

}  // namespace quillet
