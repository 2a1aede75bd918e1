/*
 * Builds the property controls for selected areas and turns edits and deletion into document
 * events. The controls describe just the first selected area: each handler makes a changed copy of
 * it and gives that to changeFirst, which sends the event and then updates the selection. Deletion
 * instead covers all the selected areas with one event. Both need a loaded document, since the
 * events carry the name of its current page.
 */
#include <application/selections/selection.h>

#include <application/handlers/handler_host.h>
#include <application/i18n/app_localizations.h>
#include <application/selections/properties/color_rows.h>
#include <application/selections/selection_controls.h>
#include <application/selections/properties/size_rows.h>
#include <application/widgets/size/area_size_picker.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/offset_list_tile.h>

#include <cmath>

namespace quillet {


// Copies the areas out in selection order and skips items of other kinds. The order matters, as
// the first one is the area that the panel shows and edits.
std::vector<Area> AreaSelection::areas() const {
  std::vector<Area> result;
  for (const SelectionItem& item : selected())
    if (const Area* area = std::get_if<Area>(&item)) result.push_back(*area);
  return result;
}

void AreaSelection::changeFirst(SelectionContext& context, const Area& changed, bool moveContents) {
  const DocumentLoadSuccessPtr state = context.host.state();
  const std::vector<Area> all = areas();
  // An equal area sends no event, so confirming a value that is already set leaves the document
  // untouched.
  if (!state || all.empty() || all.front() == changed) return;
  // The name is that of the area before the change, so the event still points at the existing
  // area; the new values travel in the area field.
  context.host.addDocumentEvent(AreaChanged(
      {.name = all.front().name(), .area = changed, .moveContents = moveContents, .pageName = state->pageName()}));
  // The rebuilt panel shows the change before the editor hands back the areas.
  std::vector<SelectionItem> items = selected();
  items.front() = changed;
  replaceItems(std::move(items));
}

void AreaSelection::onDelete(SelectionContext& context) {
  const DocumentLoadSuccessPtr state = context.host.state();
  if (!state) return;
  std::vector<AreaPreset> presets;
  // Each area is named together with its page, the one that is current when the deletion runs.
  for (const Area& area : areas()) presets.push_back(AreaPreset({.page = state->pageName(), .name = area.name()}));
  context.host.addDocumentEvent(AreasRemoved({.areas = List<AreaPreset>(std::move(presets))}));
}

std::vector<QWidget*> AreaSelection::buildProperties(SelectionContext& context) {
  const std::vector<Area> all = areas();
  if (all.empty()) return {};
  const AppLocalizations& texts = context.texts();
  // A copy, because the handlers below run after this function has returned and its locals are
  // gone. Each handler replaces one property and keeps the rest as they were when the controls
  // were built.
  const Area area = all.front();
  std::vector<QWidget*> controls;
  controls.push_back(optionalColorRow(
      context, QStringLiteral("areaColor"), VireoLocalizations::of(context.parent).color(), area.color(),
      [this, &context, area](SRGBColor picked) { changeFirst(context, area.withColor(picked), false); },
      [this, &context, area] { changeFirst(context, area.withColor(std::nullopt), false); }));
  OffsetListTileOptions positionOptions;
  positionOptions.title = texts.position();
  positionOptions.fractionDigits = 2;
  positionOptions.liveUpdate = false;
  auto* position = new OffsetListTile(area.position(), positionOptions, context.parent);
  position->setObjectName(QStringLiteral("areaPosition"));
  // Moving an area by its coordinates takes what lies in it along.
  QObject::connect(position, &OffsetListTile::valueChanged, position, [this, &context, area](QPointF p) {
    // Infinite or NaN coordinates are dropped before they can reach the document.
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
    changeFirst(context, area.withPosition(p), true);
  });
  controls.push_back(position);
  controls.push_back(gapRow(context.parent, 8));
  auto* size = committedAreaSizePicker(context.parent, QStringLiteral("areaSize"), QSizeF(area.width(), area.height()),
                                       false, [this, &context, area](QSizeF next) {
                                         // Resizing leaves the contents where they are, as do the
                                         // colour and the initial flag; only the position handler
                                         // passes true.
                                         changeFirst(context, area.withWidth(next.width()).withHeight(next.height()),
                                                     false);
                                       });
  controls.push_back(paddedRow(context.parent, size, 16));
  controls.push_back(gapRow(context.parent, 16));
  controls.push_back(panelCheck(context.parent, QStringLiteral("areaInitial"), texts.areaAsInitial(),
                                area.isInitial(), [this, &context, area](bool value) {
                                  changeFirst(context, area.withIsInitial(value), false);
                                }));
  return controls;
}

}  // namespace quillet
