/*
 * Converts between the single stored integer of a mapping and what settings screens show: a
 * category, a one-based position or a text. Two negative values are reserved, so tool bar indexes
 * start at zero.
 */
#include <application/cubits/settings/input_mapping.h>

#include <application/i18n/app_localizations.h>

#include <algorithm>

namespace quillet {

InputMapping InputMapping::fromUIData(InputMappingCategory category, std::optional<std::int64_t> position) {
  switch (category) {
    case InputMappingCategory::activeTool: return InputMapping(activeTool);
    case InputMappingCategory::handTool: return InputMapping(handTool);
    case InputMappingCategory::toolOnToolbar: break;
  }
  if (!position) return InputMapping(0);
  // Clamping comes before the step to zero-based: 5 gives 4, 0 gives 0, and 150 gives 98.
  return InputMapping(std::clamp<std::int64_t>(*position, 1, 99) - 1);
}

// Every value but the two reserved ones counts as a tool bar position.
InputMappingCategory InputMapping::getCategory() const {
  if (value == activeTool) return InputMappingCategory::activeTool;
  if (value == handTool) return InputMappingCategory::handTool;
  return InputMappingCategory::toolOnToolbar;
}

std::optional<std::int64_t> InputMapping::getToolPositionIndex() const {
  if (getCategory() != InputMappingCategory::toolOnToolbar) return std::nullopt;
  return value;
}

std::optional<std::int64_t> InputMapping::getToolDisplayPosition() const {
  if (getCategory() != InputMappingCategory::toolOnToolbar) return std::nullopt;
  // Undoes the subtraction in fromUIData, so index 4 shows as 5.
  return value + 1;
}

QString InputMapping::getDescription(const QObject* context) const {
  const AppLocalizations& l = AppLocalizations::of(context);
  if (value == activeTool) return l.activeTool();
  if (value == handTool) return l.handTool();
  return l.toolOnToolbarShort(value + 1);
}

}  // namespace quillet
