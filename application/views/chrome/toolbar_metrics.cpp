/*
 * Derives the toolbar's pixel sizes from one button edge per size setting, and picks the caret's
 * direction from the bar's position.
 */
#include <application/views/chrome/toolbar_metrics.h>

#include <algorithm>

namespace quillet {

ToolbarMetrics toolbarMetrics(ToolbarSize size, int rows) {
  int button = 60;
  switch (size) {
    case ToolbarSize::tiny: button = 45; break;
    case ToolbarSize::small: button = 50; break;
    case ToolbarSize::compact: button = 55; break;
    case ToolbarSize::normal: button = 60; break;
    case ToolbarSize::medium: button = 65; break;
    case ToolbarSize::large: button = 70; break;
  }
  // A stored row count below one would make a bar without height.
  rows = std::max(rows, 1);
  // For the small size and two rows: button 50, cell 54, tool icon 18.75, add icon about 21.4 and
  // thickness 108.
  return {.button = button,
          .cell = button + 4,
          .toolIcon = button * 0.375,
          .addIcon = button * 3.0 / 7.0,
          .thickness = (button + 4) * rows};
}

CaretDirection caretDirection(bool compact, ToolbarPosition position) {
  // Compact wins over the position, so even a bar on the left gets an upward caret.
  if (compact) return CaretDirection::up;
  switch (position) {
    case ToolbarPosition::top:
    case ToolbarPosition::inline_: return CaretDirection::down;
    case ToolbarPosition::bottom: return CaretDirection::up;
    case ToolbarPosition::left: return CaretDirection::right;
    case ToolbarPosition::right: return CaretDirection::left;
  }
  // Reached only by a value that has no case above.
  return CaretDirection::down;
}

}  // namespace quillet
