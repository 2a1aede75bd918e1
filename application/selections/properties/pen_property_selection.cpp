/*
 * Turns a pen record into four sliders and two paint rows, whose handlers each hold their own copy
 * of the record and a shared callback. An edit applies one with... call to that copy and passes
 * the result on, so nothing here changes a record in place.
 */
#include <application/selections/properties/pen_property_selection.h>

#include <application/i18n/app_localizations.h>
#include <application/selections/properties/paint_rows.h>
#include <application/selections/selection_controls.h>

#include <memory>

namespace quillet {

// The handlers start from the record as it was at build time, so the rows need rebuilding after a
// report: width 5 changed to 8 and then thinning to 0.7 from the same rows would report width 5
// again.
std::vector<QWidget*> PenPropertySelection::build(SelectionContext& context, const PenProperty& property,
                                                  Changed onChanged) const {
  const AppLocalizations& texts = context.texts();
  // Moved once into shared storage because six handlers outlive this call and use it; it must be
  // set, as they call it unchecked.
  auto report = std::make_shared<Changed>(std::move(onChanged));
  QWidget* parent = context.parent;
  return {
      panelSlider(parent, QStringLiteral("penStrokeWidth"), property.strokeWidth(),
                  panelSliderOptions(texts.strokeWidth(), 0.1, 70, 5, 1),
                  [report, property](double v) { (*report)(property.withStrokeWidth(v)); }),
      panelSlider(parent, QStringLiteral("penThinning"), property.thinning(),
                  panelSliderOptions(texts.thinning(), 0, 1, 0.4, 0.1),
                  [report, property](double v) { (*report)(property.withThinning(v)); }),
      panelSlider(parent, QStringLiteral("penSmoothing"), property.smoothing(),
                  panelSliderOptions(texts.smoothing(), 0, 1, 0.5, 0.1),
                  [report, property](double v) { (*report)(property.withSmoothing(v)); }),
      panelSlider(parent, QStringLiteral("penStreamline"), property.streamline(),
                  panelSliderOptions(texts.streamline(), 0.1, 1, 0.3, 0.1),
                  [report, property](double v) { (*report)(property.withStreamline(v)); }),
      paintRow(context, QStringLiteral("penStroke"), texts.stroke(), property.paint(),
               [report, property](const ElementPaint& p) { (*report)(property.withPaint(p)); }),
      paintRow(context, QStringLiteral("penFill"), texts.fill(), property.fillPaint(),
               [report, property](const ElementPaint& p) { (*report)(property.withFillPaint(p)); }),
  };
}

}  // namespace quillet
