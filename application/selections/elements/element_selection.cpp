/*
 * Turns edits made in a panel's generic rows into changed element records and sends them to the
 * document as events. Each edit reads the selection afresh through renderers() and elements(). The
 * moved, rotated and sheared methods only compute new records; updateElements compares these with
 * the current ones and sends the difference. The position row shows the mean of the corners, while
 * the rotation and shear rows show the first record's values. Name and icon fall back to the
 * generic ones when the selection mixes kinds.
 */
#include <application/selections/elements/element_selection.h>

#include <application/handlers/handler_host.h>
#include <application/helpers/offset_helper.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/selections/selection_controls.h>
#include <material_vireo/widgets/offset_list_tile.h>

#include <cmath>
#include <numbers>

namespace quillet {

namespace {

// Multiplying by this turns degrees into radians, and dividing turns radians back into degrees.
constexpr double kRadians = std::numbers::pi / 180;

bool isLabel(const PadElement& element) { return element.is<TextElement>() || element.is<MarkdownElement>(); }

// Text and Markdown labels count as one kind.
bool sameKind(const PadElement& a, const PadElement& b) {
  // The variant index tells which alternative is held, not its contents, so two elements of one
  // kind match whatever their values. Text and Markdown have different indexes and need the second
  // test.
  return a.variant().index() == b.variant().index() || (isLabel(a) && isLabel(b));
}

// Falls back to the given record when there is no renderer or it yields no element, so the caller
// still gets one record per step and the indexes stay in line. A fallback equal to the current
// element is later dropped by updateElements.
PadElement recordOf(const std::shared_ptr<RendererBase>& renderer, const PadElement& fallback) {
  if (!renderer) return fallback;
  return elementOf(*renderer).value_or(fallback);
}

}  // namespace

std::optional<QRectF> unionOfRects(const std::vector<QRectF>& rects) {
  // An empty list gives no value rather than an empty rectangle, which lets callers tell the two
  // apart. For example, 10 by 10 rectangles at (0, 0) and (20, 5) give one at (0, 0) that is 30
  // wide and 15 high.
  if (rects.empty()) return std::nullopt;
  QRectF result = rects.front();
  for (std::size_t i = 1; i < rects.size(); ++i) result = result.united(rects[i]);
  return result;
}

// Items holding anything but a renderer are skipped, but a null renderer pointer is passed on, so
// callers test each entry before using it.
std::vector<std::shared_ptr<RendererBase>> ElementSelection::renderers() const {
  std::vector<std::shared_ptr<RendererBase>> result;
  for (const SelectionItem& item : selected())
    if (const auto* renderer = std::get_if<std::shared_ptr<RendererBase>>(&item)) result.push_back(*renderer);
  return result;
}

std::vector<PadElement> ElementSelection::elements() const {
  std::vector<PadElement> result;
  for (const auto& renderer : renderers())
    if (renderer)
      if (std::optional<PadElement> element = elementOf(*renderer)) result.push_back(std::move(*element));
  return result;
}

void ElementSelection::updateElements(SelectionContext& context, const std::vector<PadElement>& records) {
  const DocumentLoadSuccessPtr state = context.host.state();
  if (!state) return;
  const std::vector<std::shared_ptr<RendererBase>> current = renderers();
  std::vector<std::pair<QString, List<PadElement>>> changes;
  // Records are matched to renderers by index alone, so callers must keep the order of the items.
  // Surplus entries on either side are ignored.
  for (std::size_t i = 0; i < records.size() && i < current.size(); ++i) {
    const std::optional<PadElement> old = current[i] ? elementOf(*current[i]) : std::nullopt;
    // The event addresses elements by id, so one without an id cannot be changed here. If only the
    // second of three records differs from its current element, the event carries just that one
    // entry.
    if (!old || !old->id() || *old == records[i]) continue;
    changes.emplace_back(*old->id(), List<PadElement>({records[i]}));
  }
  // No change, no event: nothing recorded, marked unsaved or sent.
  if (changes.empty()) return;
  context.host.addDocumentEvent(
      ElementsChanged({.elements = Map<List<PadElement>>(std::move(changes)), .pageName = state->pageName()}));
  // The editor hands the selection its new renderers once the bloc has
  // applied the change; the card is rebuilt from them.
}

void ElementSelection::onDelete(SelectionContext& context) {
  const DocumentLoadSuccessPtr state = context.host.state();
  if (!state) return;
  std::vector<QString> ids;
  // Elements without an id are left out, since the removal event names its targets by id alone.
  for (const PadElement& element : elements())
    if (element.id()) ids.push_back(*element.id());
  context.host.addDocumentEvent(ElementsRemoved({.elements = List<QString>(std::move(ids)), .pageName = state->pageName()}));
  context.host.delayedBake();
}

std::optional<QRectF> ElementSelection::expandedRect() const {
  std::vector<QRectF> rects;
  for (const auto& renderer : renderers())
    if (renderer)
      if (std::optional<QRectF> r = renderer->expandedRect()) rects.push_back(*r);
  return unionOfRects(rects);
}

QPointF ElementSelection::meanPosition() const {
  const auto all = renderers();
  if (all.empty()) return {};
  QPointF sum;
  for (const auto& renderer : all)
    if (renderer)
      if (std::optional<QRectF> r = renderer->rect()) sum += r->topLeft();
  // The divisor counts all renderers, including those that added nothing to the sum. Corners at
  // (10, 10) and (30, 50) give (20, 30); a corner at (10, 10) plus an item without a rectangle
  // gives (5, 5).
  return sum / double(all.size());
}

std::vector<PadElement> ElementSelection::moved(QPointF position) const {
  // One shared offset goes to each renderer, which keeps the items' distances to each other. With
  // a mean of (20, 30) and a target of (25, 30), each transform gets (5, 0).
  const QPointF delta = position - meanPosition();
  std::vector<PadElement> result;
  const std::vector<PadElement> records = elements();
  const auto all = renderers();
  for (std::size_t i = 0; i < all.size() && i < records.size(); ++i) {
    RendererBase::TransformOptions options;
    options.position = delta;
    result.push_back(recordOf(all[i] ? all[i]->transform(options) : nullptr, records[i]));
  }
  return result;
}

std::vector<PadElement> ElementSelection::rotated(double degrees) const {
  const std::vector<PadElement> records = elements();
  const auto all = renderers();
  if (records.empty()) return {};
  std::vector<QRectF> rects;
  for (const auto& renderer : all) {
    if (!renderer) continue;
    // The expanded rectangle is preferred for finding the shared centre, and the plain one stands
    // in when there is none.
    if (std::optional<QRectF> r = renderer->expandedRect()) {
      rects.push_back(*r);
    } else if (std::optional<QRectF> plain = renderer->rect()) {
      rects.push_back(*plain);
    }
  }
  // The origin is used only if no renderer has either rectangle. In that case the loop below sets
  // no position, so the centre has no effect.
  const QPointF center = unionOfRects(rects).value_or(QRectF()).center();
  // The angle asked for applies to the first element, and the others get the same difference. If
  // the first stands at 30 degrees and 45 is asked for, each transform gets 15.
  const double delta = degrees - records.front().rotation();
  std::vector<PadElement> result;
  for (std::size_t i = 0; i < all.size() && i < records.size(); ++i) {
    RendererBase::TransformOptions options;
    options.rotation = delta;
    // Each element's centre also travels around the shared centre, so the selection turns as a
    // group rather than each item on its own spot. An element whose centre is the shared one gets
    // a zero shift.
    if (all[i])
      if (std::optional<QRectF> r = all[i]->rect())
        options.position = OffsetHelper::rotate(r->center(), center, delta * kRadians) - r->center();
    result.push_back(recordOf(all[i] ? all[i]->transform(options) : nullptr, records[i]));
  }
  return result;
}

std::vector<PadElement> ElementSelection::sheared(double degrees) const {
  std::vector<PadElement> result;
  // Shear is stored as a tangent, so 45 degrees becomes about 1. Unlike rotation, each element
  // gets this same absolute value, not a difference from the first.
  for (const PadElement& element : elements()) result.push_back(element.withShear(std::tan(degrees * kRadians)));
  return result;
}

std::vector<QWidget*> ElementSelection::buildProperties(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  const std::vector<PadElement> records = elements();
  if (records.empty()) return {};
  std::vector<QWidget*> controls;
  OffsetListTileOptions positionOptions;
  positionOptions.title = texts.position();
  positionOptions.fractionDigits = 2;
  positionOptions.trimZeros = false;
  positionOptions.spacing = 4;
  positionOptions.titleGap = 16;
  positionOptions.liveUpdate = false;
  auto* position = new OffsetListTile(meanPosition(), positionOptions, context.parent);
  position->setObjectName(QStringLiteral("elementPosition"));
  // The callbacks of these rows hold the selection and the context by reference, so both must
  // outlive the controls. The new records are computed when the edit arrives, from the renderers
  // selected at that moment.
  QObject::connect(position, &OffsetListTile::valueChanged, position,
                   [this, &context](QPointF p) { updateElements(context, moved(p)); });
  controls.push_back(position);
  controls.push_back(panelSlider(context.parent, QStringLiteral("elementRotation"), records.front().rotation(),
                                 panelSliderOptions(texts.rotation(), 0, 360, 0, 1),
                                 [this, &context](double v) { updateElements(context, rotated(v)); }));
  // The arctangent undoes the tangent applied in sheared(), so a stored shear of 1 shows as about
  // 45 degrees.
  controls.push_back(panelSlider(context.parent, QStringLiteral("elementShear"),
                                 std::atan(records.front().shear()) / kRadians,
                                 panelSliderOptions(texts.shear(), -90, 90, 0, 1),
                                 [this, &context](double v) { updateElements(context, sheared(v)); }));
  return controls;
}

QString ElementSelection::getLocalizedName(const SelectionContext& context) const {
  const std::vector<PadElement> records = elements();
  if (records.empty()) return context.texts().element();
  for (const PadElement& element : records)
    if (!sameKind(element, records.front())) return context.texts().element();
  // This test comes after the check for mixed kinds, so a selection of Text and Markdown elements
  // together still gets the label name.
  if (isLabel(records.front())) return context.texts().label();
  return elementLocalizedName(records.front(), context.parent);
}

IconGlyph ElementSelection::icon() const {
  // A table or texture in first place gives the generic icon even when the whole selection is of
  // that kind. A mix of Text and Markdown takes the icon of its first element.
  const std::vector<PadElement> records = elements();
  if (records.empty() || records.front().is<TableElement>() || records.front().is<TextureElement>())
    return iconGlyph("selection.element");
  for (const PadElement& element : records)
    if (!sameKind(element, records.front())) return iconGlyph("selection.element");
  return elementIcon(records.front());
}

}  // namespace quillet
