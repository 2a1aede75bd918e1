/*
 * Builds the rows for the selected laser tools. The four number rows share a local helper that
 * receives the setter as a member pointer, which keeps the test for finite input in one place;
 * colour and animation are built separately. The helper appends its row at once, so the order of
 * the calls is the order on the panel. The values shown are those of the first selected tool.
 */
#include <application/selections/tools/laser_tool_selection.h>

#include <application/i18n/app_localizations.h>
#include <application/selections/properties/color_rows.h>
#include <application/selections/selection_controls.h>
#include <material_vireo/l10n/vireo_localizations.h>

#include <cmath>

namespace quillet {

std::vector<QWidget*> LaserToolSelection::buildProperties(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const LaserTool laser = first();
  // Values are taken as typed, but a number that is not finite would give
  // the handler no trail and no timer to end it.
  const auto slider = [this, &context, &controls](const char* name, const QString& header, double value, double min,
                                                 double max, double defaultValue, double step,
                                                 LaserTool (LaserTool::*with)(double) const) {
    // The helper may hold controls by reference because it runs only inside this method. The
    // callback made here lives on with the slider, so it captures the setter by value and leaves
    // controls out.
    controls.push_back(panelSlider(context.parent, QString::fromUtf8(name), value,
                                   panelSliderOptions(header, min, max, defaultValue, step),
                                   [this, &context, with](double v) {
                                     if (!std::isfinite(v)) return;
                                     // Calls the setter chosen by the caller on the tool being
                                     // updated: with &LaserTool::withThinning this is
                                     // t.withThinning(v), which returns a changed copy.
                                     updateKind(context, [v, with](const LaserTool& t) { return (t.*with)(v); });
                                   }));
  };
  slider("laserStrokeWidth", texts.strokeWidth(), laser.strokeWidth(), 0, 70, 5, 1, &LaserTool::withStrokeWidth);
  slider("laserThinning", texts.thinning(), laser.thinning(), 0, 1, 0.4, 0.1, &LaserTool::withThinning);
  ColorFieldOptions color;
  color.title = VireoLocalizations::of(context.parent).color();
  // Passed with its alpha, and a picked colour is stored whole, since this panel has no alpha row
  // to merge it with.
  color.value = laser.color();
  color.onChanged = [this, &context](SRGBColor picked) {
    updateKind(context, [picked](const LaserTool& t) { return t.withColor(picked); });
  };
  controls.push_back(colorRow(context, QStringLiteral("laserColor"), std::move(color)));
  slider("laserDuration", texts.duration(), laser.duration(), 0, 20, 5, 1, &LaserTool::withDuration);
  slider("laserHideDuration", texts.hideDuration(), laser.hideDuration(), 0.1, 2, 0.5, 0.1,
         &LaserTool::withHideDuration);
  // This list, the entries below and the 1 or 0 given as the shown index must agree: 0 is fade and
  // 1 is path.
  const std::vector<LaserAnimation> animations = {LaserAnimation::fade, LaserAnimation::path};
  const std::vector<PanelChoiceEntry> entries = {
      {VireoLocalizations::of(context.parent).color(), iconGlyph("laserAnimation.fade")},
      {texts.path(), iconGlyph("laserAnimation.path")},
  };
  controls.push_back(panelChoice(context.parent, QStringLiteral("laserAnimation"), texts.animation(), entries,
                                 laser.animation() == LaserAnimation::path ? 1 : 0,
                                 [this, &context, animations](int index) {
                                   // The remainder keeps the subscript inside the list: 2 wraps to
                                   // 0, and -1 turns into the largest std::size_t, which is odd,
                                   // and so picks path.
                                   const LaserAnimation chosen = animations[std::size_t(index) % animations.size()];
                                   updateKind(context, [chosen](const LaserTool& t) { return t.withAnimation(chosen); });
                                 }));
  return controls;
}

}  // namespace quillet
