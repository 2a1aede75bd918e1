/*
 * Builds the panel of the select tools: a gesture drop-down, a check box for proportional resizing
 * and a radio section for the elements to catch. The values shown are those of the first select
 * tool, which must exist. Edits replace one field through updateKind, so the other settings of
 * each selected tool stay its own.
 */
#include <application/selections/tools/select_tool_selection.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/selections/selection_controls.h>

#include <algorithm>

namespace quillet {

std::vector<QWidget*> SelectToolSelection::buildProperties(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const SelectTool select = first();
  const std::vector<SelectMode> modes = {SelectMode::rectangle, SelectMode::lasso};
  std::vector<PanelChoiceEntry> entries;
  for (SelectMode mode : modes)
    entries.push_back({localizedName(mode, context.parent),
                       iconGlyph(mode == SelectMode::lasso ? "tool.select.lasso" : "tool.select.rectangle")});
  // The list has to contain the tool's mode: a value missing from it would give 2, one past the
  // last entry. Lasso gives 1.
  const int mode = int(std::find(modes.begin(), modes.end(), select.mode()) - modes.begin());
  controls.push_back(panelChoice(context.parent, QStringLiteral("selectMode"), texts.mode(), entries, mode,
                                 [this, &context, modes](int index) {
                                   // Indexes the handler's own copy of the list directly, so the
                                   // drop-down must report positions of the entries built above.
                                   const SelectMode chosen = modes[std::size_t(index)];
                                   updateKind(context, [chosen](const SelectTool& t) { return t.withMode(chosen); });
                                 }));
  controls.push_back(panelCheck(context.parent, QStringLiteral("selectProportionalResizing"),
                                texts.proportionalResizing(), select.proportionalResizing(),
                                [this, &context](bool value) {
                                  updateKind(context,
                                             [value](const SelectTool& t) { return t.withProportionalResizing(value); });
                                }));
  const std::vector<HitElementMode> hitModes = selectorValues();
  QStringList labels;
  for (HitElementMode value : hitModes) labels << localizedName(value, context.parent, false);
  // A stored mode outside the selector's values gives -1, so no label is chosen, while the
  // section's summary still names the stored mode.
  const auto chosen = std::find(hitModes.begin(), hitModes.end(), select.hitElementMode());
  controls.push_back(panelRadioSection(
      context.parent, QStringLiteral("selectHitMode"), iconGlyph("property.hitMode"), texts.selectElements(),
      localizedName(select.hitElementMode(), context.parent, false), labels,
      chosen == hitModes.end() ? -1 : int(chosen - hitModes.begin()), [this, &context, hitModes](int index) {
        const HitElementMode value = hitModes[std::size_t(index)];
        updateKind(context, [value](const SelectTool& t) { return t.withHitElementMode(value); });
      }));
  return controls;
}

}  // namespace quillet
