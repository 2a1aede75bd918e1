/*
 * Makes the polygon's width slider and two paint rows, each reporting a fresh copy of the record
 * with its one field replaced.
 */
#include <application/selections/properties/polygon_property_selection.h>

#include <application/i18n/app_localizations.h>
#include <application/selections/properties/paint_rows.h>
#include <application/selections/selection_controls.h>
#include <material_vireo/l10n/vireo_localizations.h>

#include <memory>

namespace quillet {

// The handlers copy the record at build time, so a panel that kept the rows after a report would
// send later edits without the earlier one.
std::vector<QWidget*> PolygonPropertySelection::build(SelectionContext& context, const PolygonProperty& property,
                                                      Changed onChanged) const {
  const AppLocalizations& texts = context.texts();
  // Shared because three handlers outlive this call and use the same callback, which must not be
  // empty.
  auto report = std::make_shared<Changed>(std::move(onChanged));
  return {
      panelSlider(context.parent, QStringLiteral("polygonStrokeWidth"), property.strokeWidth(),
                  panelSliderOptions(texts.strokeWidth(), 0.1, 70, 5, 1),
                  [report, property](double v) { (*report)(property.withStrokeWidth(v)); }),
      paintRow(context, QStringLiteral("polygonStroke"), VireoLocalizations::of(context.parent).color(),
               property.paint(), [report, property](const ElementPaint& p) { (*report)(property.withPaint(p)); }),
      paintRow(context, QStringLiteral("polygonFill"), texts.fill(), property.fillPaint(),
               [report, property](const ElementPaint& p) { (*report)(property.withFillPaint(p)); }),
  };
}

}  // namespace quillet
