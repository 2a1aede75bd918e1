/*
 * Builds the rows for the selected eraser tools below those of the base class. The values shown
 * come from the first selected tool, and each callback gives updateKind a function that changes
 * one field of the tool it receives. The mode and hit mode rows report a position rather than a
 * value, so their callbacks carry a copy of the list the labels were made from.
 */
#include <application/selections/tools/eraser_tool_selection.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/selections/selection_controls.h>

#include <algorithm>

namespace quillet {

std::vector<QWidget*> EraserToolSelection::buildProperties(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const EraserTool eraser = first();
  // The order here is the order of the entries, and a position in one must mean the same in the
  // other.
  const std::vector<EraserMode> modes = {EraserMode::stroke, EraserMode::path};
  std::vector<PanelChoiceEntry> entries;
  for (EraserMode mode : modes)
    entries.push_back({localizedName(mode, context.parent),
                       iconGlyph(mode == EraserMode::path ? "tool.eraser.path" : "tool.eraser.stroke")});
  // The position found doubles as the entry to show: stroke gives 0 and path gives 1. A mode
  // absent from the list would give 2, one past the last entry, so a new mode has to be added to
  // modes too.
  const int mode = int(std::find(modes.begin(), modes.end(), eraser.mode()) - modes.begin());
  controls.push_back(panelChoice(context.parent, QStringLiteral("eraserMode"), texts.mode(), entries, mode,
                                 [this, &context, modes](int index) {
                                   // Reads the captured copy, since the local vector is gone by
                                   // the time the user picks an entry.
                                   const EraserMode chosen = modes[std::size_t(index)];
                                   updateKind(context, [chosen](const EraserTool& t) { return t.withMode(chosen); });
                                 }));
  controls.push_back(panelSlider(context.parent, QStringLiteral("eraserStrokeWidth"), eraser.strokeWidth(),
                                 panelSliderOptions(texts.strokeWidth(), 0, 70, 5, 1), [this, &context](double v) {
                                   updateKind(context, [v](const EraserTool& t) { return t.withStrokeWidth(v); });
                                 }));
  const std::vector<HitElementMode> hitModes = eraserValues();
  QStringList labels;
  for (HitElementMode value : hitModes) labels << localizedName(value, context.parent, true);
  // A stored hit mode that eraserValues does not list gives -1 below instead of a position, while
  // the section still receives the name of the stored mode.
  const auto chosen = std::find(hitModes.begin(), hitModes.end(), eraser.hitElementMode());
  controls.push_back(panelRadioSection(
      context.parent, QStringLiteral("eraserHitMode"), iconGlyph("property.hitMode"), texts.eraseShapes(),
      localizedName(eraser.hitElementMode(), context.parent, true), labels,
      chosen == hitModes.end() ? -1 : int(chosen - hitModes.begin()), [this, &context, hitModes](int index) {
        const HitElementMode value = hitModes[std::size_t(index)];
        updateKind(context, [value](const EraserTool& t) { return t.withHitElementMode(value); });
      }));
  controls.push_back(panelCheck(context.parent, QStringLiteral("eraserEraseElements"), texts.eraseAllElements(),
                                eraser.eraseElements(), [this, &context](bool value) {
                                  updateKind(context, [value](const EraserTool& t) { return t.withEraseElements(value); });
                                }));
  return controls;
}

}  // namespace quillet
