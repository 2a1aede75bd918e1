/*
 * Builds the property rows for the selected area tools and keeps a fixed size and an aspect ratio
 * from contradicting each other. The rows show the values of the first selected tool, while an
 * edit hands updateKind a function that turns an old tool into a new one. Size edits pass through
 * withAreaSize, and ratio edits, whether by preset or typed, pass through withAreaAspectRatio, so
 * the rules about free and fixed sides stand in two places only. Zero means "not fixed" for a side
 * and "none" for the ratio.
 */
#include <application/selections/tools/area_tool_selection.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/selections/properties/color_rows.h>
#include <application/selections/properties/size_rows.h>
#include <application/selections/selection_controls.h>
#include <application/widgets/size/area_size_picker.h>
#include <material_vireo/l10n/vireo_localizations.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <cmath>

namespace quillet {

namespace {

// An absolute distance with a strict bound: next to a preset of ratio 1, a value of 1.005 matches
// and 1.02 does not.
constexpr double kRatioTolerance = 0.01;

const char* aspectRatioPresetIcon(AspectRatioPreset preset) {
  switch (preset) {
    case AspectRatioPreset::square: return "aspectRatio.square";
    case AspectRatioPreset::portrait: return "aspectRatio.portrait";
    case AspectRatioPreset::landscape: return "aspectRatio.landscape";
  }
  return "unknown";
}

}  // namespace

AreaTool withAreaAspectRatio(const AreaTool& tool, double r) {
  // Clearing the ratio leaves both sides alone, so a fixed width or height survives it.
  if (r == 0) return tool.withConstrainedAspectRatio(0);
  // Frees the height to make room for the ratio: 200 x 100 with r = 2 becomes width 200, height 0,
  // ratio 2. With width 0 and height 100 the last return applies and the height stays.
  if (tool.constrainedWidth() != 0) return tool.withConstrainedHeight(0).withConstrainedAspectRatio(r);
  return tool.withConstrainedAspectRatio(r);
}

AreaTool withAreaSize(const AreaTool& tool, QSizeF size) {
  // An unchanged report keeps the ratio, and so does one that leaves a side free. With ratio 2
  // stored, going from 200 x 0 to 300 x 0 keeps it, while going to 200 x 150 sets it to 0.
  const bool changed = size.width() != tool.constrainedWidth() || size.height() != tool.constrainedHeight();
  const double ratio = changed && size.width() > 0 && size.height() > 0 ? 0 : tool.constrainedAspectRatio();
  return tool.withConstrainedWidth(size.width()).withConstrainedHeight(size.height()).withConstrainedAspectRatio(ratio);
}

std::optional<AspectRatioPreset> matchingAspectRatioPreset(double r) {
  // Zero means no ratio and is answered before the search. A NaN passes this line but compares
  // false with each preset, so it also ends as no match.
  if (r == 0) return std::nullopt;
  for (AspectRatioPreset preset : allAspectRatioPresetValues())
    if (std::abs(ratio(preset) - r) < kRatioTolerance) return preset;
  return std::nullopt;
}

std::vector<QWidget*> AreaToolSelection::buildProperties(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const AreaTool area = first();
  // The callbacks of these rows hold this and a reference to context, so both must outlive the
  // widgets.
  controls.push_back(optionalColorRow(
      context, QStringLiteral("areaToolColor"), VireoLocalizations::of(context.parent).color(), area.color(),
      [this, &context](SRGBColor picked) {
        updateKind(context, [picked](const AreaTool& t) { return t.withColor(picked); });
      },
      [this, &context] { updateKind(context, [](const AreaTool& t) { return t.withColor(std::nullopt); }); }));
  controls.push_back(panelCheck(context.parent, QStringLiteral("areaToolAskForName"), texts.askForName(),
                                area.askForName(), [this, &context](bool value) {
                                  updateKind(context, [value](const AreaTool& t) { return t.withAskForName(value); });
                                }));
  auto* size = committedAreaSizePicker(
      context.parent, QStringLiteral("areaToolSize"), QSizeF(area.constrainedWidth(), area.constrainedHeight()), true,
      [this, &context](QSizeF next) {
        updateKind(context, [next](const AreaTool& t) { return withAreaSize(t, next); });
      });
  controls.push_back(paddedRow(context.parent, size, 16));
  controls.push_back(gapRow(context.parent, 8));

  // The ratio as a choice of presets, which may also be no choice.
  auto* ratioRow = new QWidget(context.parent);
  auto* row = new QHBoxLayout(ratioRow);
  row->setContentsMargins(16, 4, 16, 4);
  row->addWidget(new QLabel(texts.aspectRatio(), ratioRow), 1);
  // Empty for ratio 0 and for a typed ratio that fits no preset; the comparison in the loop is
  // then false each time and no segment is checked.
  const std::optional<AspectRatioPreset> shown = matchingAspectRatioPreset(area.constrainedAspectRatio());
  const QColor tint = ratioRow->palette().color(QPalette::Text);
  for (AspectRatioPreset preset : allAspectRatioPresetValues()) {
    auto* segment = new QToolButton(ratioRow);
    segment->setObjectName(QStringLiteral("areaToolRatio.") + QString::fromUtf8(jsonName(preset).data(), qsizetype(jsonName(preset).size())));
    // Checkable without an exclusive button group, which would stop the user from unchecking the
    // current segment.
    segment->setCheckable(true);
    segment->setChecked(shown == preset);
    segment->setToolTip(localizedName(preset, context.parent));
    segment->setIcon(iconOf(iconGlyph(aspectRatioPresetIcon(preset)), tint, 20, segment->toolTip().left(1)));
    row->addWidget(segment);
    // Choosing the chosen segment again clears the choice: no ratio.
    QObject::connect(segment, &QToolButton::clicked, segment, [this, &context, preset](bool checked) {
      // The signal carries the state after the click, so unchecking arrives as false and becomes
      // ratio 0.
      const double r = checked ? ratio(preset) : 0;
      updateKind(context, [r](const AreaTool& t) { return withAreaAspectRatio(t, r); });
    });
  }
  controls.push_back(ratioRow);
  // Accepts ratios that no preset has. It shares the function of the segments, so a typed ratio
  // also frees the height when a width is fixed.
  auto* typed = committedAspectRatioInput(context.parent, QStringLiteral("areaToolRatioInput"),
                                          area.constrainedAspectRatio(), [this, &context](double r) {
                                            updateKind(context, [r](const AreaTool& t) {
                                              return withAreaAspectRatio(t, r);
                                            });
                                          });
  controls.push_back(paddedRow(context.parent, typed, 16));
  controls.push_back(gapRow(context.parent, 8));
  return controls;
}

}  // namespace quillet
