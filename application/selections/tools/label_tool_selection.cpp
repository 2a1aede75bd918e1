/*
 * Builds the colour and alpha rows for the selected label tools. Both edit one packed foreground
 * value whose top byte is the alpha and whose lower three bytes are the colour. After a colour is
 * picked the updated tools share one foreground, whereas an alpha edit can leave them with
 * different colours.
 */
#include <application/selections/tools/label_tool_selection.h>

#include <application/handlers/handler_host.h>
#include <application/handlers/table_panels.h>
#include <application/i18n/app_localizations.h>
#include <application/selections/properties/color_rows.h>
#include <application/selections/selection_controls.h>
#include <application/widgets/color/color_field.h>

namespace quillet {

std::vector<QWidget*> LabelToolSelection::buildProperties(SelectionContext& context) {
  // Without a host state the list is empty, lacking even the base class rows, so a caller has to
  // cope with no rows.
  if (!context.host.state()) return {};
  const AppLocalizations& texts = context.texts();
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const SRGBColor foreground = first().foreground();
  ColorFieldOptions colorOptions;
  // Shown at full alpha because the alpha has its own row: 0x40112233 appears as 0xFF112233.
  colorOptions.value = SRGBColor(foreground.value() | 0xFF000000u);
  colorOptions.title = texts.foreground();
  // Every selected tool takes the first one's alpha with the picked colour.
  colorOptions.onChanged = [this, &context, alpha = foreground.a()](SRGBColor picked) {
    // The picked alpha is cut off and the captured one moved into the top byte: 0x40 with
    // 0xFF445566 gives 0x40445566.
    const SRGBColor next(alpha << 24 | (picked.value() & 0x00FFFFFFu));
    updateKind(context, [next](const LabelTool& t) { return t.withForeground(next); });
  };
  controls.push_back(colorRow(context, QStringLiteral("labelForeground"), std::move(colorOptions)));
  ExactSliderOptions alphaOptions = panelSliderOptions(texts.alpha(), 0, 255, 255, 1);
  alphaOptions.fractionDigits = 0;
  controls.push_back(panelSlider(context.parent, QStringLiteral("labelAlpha"), foreground.a(), alphaOptions,
                                 [this, &context](double v) {
                                   // Each tool keeps its own colour; a typed alpha is held to one byte.
                                   updateKind(context, [v](const LabelTool& t) {
                                     return t.withForeground(tableColorWithAlpha(t.foreground(), v));
                                   });
                                 }));
  return controls;
}

}  // namespace quillet
