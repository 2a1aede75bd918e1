/*
 * Lets the user draw new areas and select, move, resize and inspect existing ones. A drag runs
 * from onScaleStart through onScaleUpdate to onScaleEnd: with a selection that can be grabbed it
 * transforms currentArea_, otherwise it spans a rectangle that finishDrawing makes into an area
 * once it has a name. Results leave as document events, and onDocumentUpdated brings the selection
 * back in line with the stored page. setCurrentArea keeps currentArea_ and transformManager_ in
 * step. Coroutines that wait for the user carry alive_, because the handler may be destroyed
 * meanwhile.
 */
#include <application/handlers/area_handler.h>
#include <application/handlers/area_context_menu.h>

#include <application/cubits/settings/quillet_settings.h>
#include <application/helpers/area_helper.h>
#include <application/handlers/handler_mixins.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/foregrounds/area_foreground.h>
#include <async_state/async/detach.h>
#include <quillet_api/models/export/export_preset.h>

#include <cmath>

namespace quillet {

namespace {

// The sign of a difference, 0 counted as positive.
double signOf(double value) { return value < 0 ? -1 : 1; }

// Areas that merely touch do not count: spans 0 to 10 and 10 to 20 have a common width of 0.
bool overlapsWithExtent(const QRectF& a, const QRectF& b) {
  const QRectF common = a.normalized().intersected(b.normalized());
  return common.width() > 0 && common.height() > 0;
}

}  // namespace

// Moves the dragged corner so that the rectangle from start obeys the tool, where 0 means
// unconstrained. Fixed sides come first and keep the direction of the drag: with width 50 and
// start x 100, a pointer at x 80 gives x 50. The aspect ratio, width over height, then settles
// what is left.
QPointF constrainAreaCorner(const AreaTool& tool, QPointF start, QPointF point, bool shift) {
  const double w = tool.constrainedWidth(), h = tool.constrainedHeight();
  if (w != 0) point.setX(start.x() + w * signOf(point.x() - start.x()));
  if (h != 0) point.setY(start.y() + h * signOf(point.y() - start.y()));
  double ratio = tool.constrainedAspectRatio();
  // Shift flips the constraint: it frees a tool that has a ratio and forces a square on one that
  // has none.
  if (shift) ratio = ratio != 0 ? 0 : 1;
  // With both sides fixed nothing is left for the ratio to decide.
  if (ratio != 0 && !(w != 0 && h != 0)) {
    const double dx = std::abs(point.x() - start.x()), dy = std::abs(point.y() - start.y());
    const double sx = signOf(point.x() - start.x()), sy = signOf(point.y() - start.y());
    // The side that is relatively longer leads, so the rectangle grows to reach the pointer. With
    // ratio 2, a drag of 100 by 30 becomes 100 by 50, and one of 40 by 30 becomes 60 by 30. A
    // fixed side always leads, and testing dy for 0 first avoids the division.
    if (w != 0 || (h == 0 && (dy == 0 || dx / dy >= ratio)))
      point.setY(start.y() + dx / ratio * sy);
    else
      point.setX(start.x() + dy * ratio * sx);
  }
  return point;
}

// Returns the message to show, or nullopt when the name can be used. Trimming serves the emptiness
// test alone; the duplicate check compares the name as typed, spaces included.
std::optional<QString> validateAreaName(const DocumentPage& page, const QString& name,
                                        const std::optional<QString>& own) {
  if (name.trimmed().isEmpty()) return QStringLiteral("This value should not be empty");
  // Must come before the lookup, which would find the area being renamed and reject its unchanged
  // name.
  if (own && name == *own) return std::nullopt;
  if (page.getAreaByName(name)) return QStringLiteral("This element already exists");
  return std::nullopt;
}

// Gives the proposed name at once when ask is false; otherwise the user may edit it, and nullopt
// means cancelled. The page is a copy, so the name check keeps working on it while the dialog is
// open.
QCoro::Task<std::optional<QString>> createAreaName(HandlerHost& host, DocumentPage page, bool ask) {
  const AppLocalizations& texts = host.localizations();
  const QString proposed =
      DocumentPageHelper::createAreaName(page, [&texts](int n) { return texts.areaIndex(n); });
  if (!ask) co_return proposed;
  auto asking = host.askName(NameRequest{
      .title = texts.area(),
      .initial = proposed,
      .validate = [page](const QString& name) { return validateAreaName(page, name); },
  });
  std::optional<QString> name = co_await asking;
  co_return name;
}

AreaHandler::AreaHandler(AreaTool tool) : ToolHandler(std::move(tool)) {}

// The flag is shared, so a coroutine that holds a copy can still read it after this handler and
// its members are gone.
AreaHandler::~AreaHandler() { *alive_ = false; }

// Yields nothing until the drag has moved at least once, so a bare press creates no area. When
// centered, the start is the middle: start (50, 50) and current (70, 60) span (30, 40) to (70,
// 60). Normalizing allows drags in all directions.
std::optional<QRectF> AreaHandler::currentRect() const {
  if (!startPosition_ || !currentPosition_) return std::nullopt;
  const QPointF s = *startPosition_, c = *currentPosition_;
  if (centered_) return QRectF(s - (c - s), s + (c - s)).normalized();
  return QRectF(s, c).normalized();
}

QPointF AreaHandler::documentPoint(QPointF local, const EventContext& context) const {
  const CameraTransform camera = context.getCameraTransform();
  // The toggleable handlers adjust the point while it is still in view coordinates; the camera
  // converts it to document coordinates afterwards.
  const QPointF snapped = PointerManipulationHandler::calculatePointerPosition(
      context.host().toggleableHandlers(), local, context.viewportSize(), camera);
  return camera.localToGlobal(snapped);
}

void AreaHandler::startArea(QPointF point, bool centered) {
  startPosition_ = point;
  // Forgetting the old end point removes a rectangle left over from a cancelled naming.
  currentPosition_.reset();
  centered_ = centered;
}

void AreaHandler::clearDrawing() {
  startPosition_.reset();
  currentPosition_.reset();
  centered_ = false;
}

// Sets the area and the box to transform together; without an area the box is deselected too.
void AreaHandler::setCurrentArea(std::optional<Area> area) {
  currentArea_ = std::move(area);
  transformManager_.select(currentArea_ ? std::optional(AreaHelper::rect(*currentArea_)) : std::nullopt);
}

// Computes from the selection box, which stays as it was when the drag began, and not from
// currentArea_, so repeated calls do not add up. A box at x 10 and 100 wide, moved by 5 and scaled
// by 1.5, gives x 15 and width 150 however often this runs.
void AreaHandler::updateArea() {
  const auto transform = transformManager_.getTransform();
  if (!currentArea_ || !transform) return;
  const QRectF box = transformManager_.selectionBox();
  currentArea_ = currentArea_->withPosition(box.topLeft() + transform->position)
                     .withWidth(box.width() * transform->scaleX)
                     .withHeight(box.height() * transform->scaleY);
}

bool AreaHandler::onScaleStart(const ScaleStartDetails& details, const EventContext& context) {
  // A right-button drag belongs to the context menu.
  if (context.getInputState().buttons == 2) return true;
  const QPointF point = documentPoint(details.localFocalPoint, context);
  if (transformManager_.isValid()) {
    const CameraTransform camera = context.getCameraTransform();
    // A drag that does not grab the selection drops it and begins a new area from the same point.
    if (!transformManager_.startTransform(point, camera.size, context.getSettings().touchSensitivity())) {
      setCurrentArea(std::nullopt);
      startArea(point, context.isAltPressed());
    }
    context.refreshForegrounds();
  } else {
    startArea(point, context.isAltPressed());
  }
  return true;
}

void AreaHandler::onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) {
  const QPointF point = documentPoint(details.localFocalPoint, context);
  if (transformManager_.transformStart()) {
    transformManager_.updateModifiers(context.isAltPressed(), context.isShiftPressed());
    transformManager_.updateCurrentPosition(point);
    updateArea();
  } else {
    if (!startPosition_) return;
    currentPosition_ = constrainAreaCorner(data(), *startPosition_, point, context.isShiftPressed());
    // Read again on each update, so pressing or releasing Alt during the drag switches between
    // corner and centre.
    centered_ = context.isAltPressed();
  }
  context.refreshForegrounds();
}

void AreaHandler::onScaleStartAbort(const EventContext& context) {
  clearDrawing();
  context.refreshForegrounds();
}

void AreaHandler::onScaleEnd(const ScaleEndDetails& details, const EventContext& context) {
  (void)details;
  const std::optional<QRectF> rect = currentRect();
  if (transformManager_.isValid()) {
    const auto transform = transformManager_.getTransform();
    // Elements go along only when the area was really moved; resizing it leaves them where they
    // are. This has to be read before resetTransform below.
    const bool moveContents =
        transformManager_.isMoving() && transform && transform->position != QPointF(0, 0);
    updateArea();
    const DocumentLoadSuccessPtr state = context.getState();
    if (currentArea_ && state) {
      // A drag that left the area as it is stored is no edit.
      const std::optional<Area> stored = state->page().getAreaByName(currentArea_->name());
      if (!stored || *stored != *currentArea_)
        context.addDocumentEvent(AreaChanged({.name = currentArea_->name(),
                                              .area = *currentArea_,
                                              .moveContents = moveContents,
                                              .pageName = state->pageName()}));
    }
    // The order matters: updateArea above needs the old box together with the transform, and only
    // then is the transform cleared and the box set to the new rectangle. Selecting the new box
    // earlier would apply the same change twice.
    transformManager_.resetTransform();
    transformManager_.select(currentArea_ ? std::optional(AreaHelper::rect(*currentArea_)) : std::nullopt);
    context.refresh();
    return;
  }
  if (!context.getState() || !rect) return;
  context.refresh();
  detach(finishDrawing(&context.host(), *rect, alive_), QStringLiteral("Creating an area"));
}

// Runs on after onScaleEnd has returned, so the rectangle is passed by value. Whatever it needs
// from the tool's data is read before the wait.
QCoro::Task<> AreaHandler::finishDrawing(HandlerHost* host, QRectF rect, std::shared_ptr<bool> alive) {
  const DocumentLoadSuccessPtr state = host->state();
  if (!state) co_return;
  const bool ask = data().askForName();
  const std::optional<SRGBColor> color = data().color();
  auto naming = createAreaName(*host, state->page(), ask);
  const std::optional<QString> name = co_await naming;
  // Cancelled: the drawn rectangle stays until the next drag.
  if (!*alive || !name || name->isEmpty()) co_return;
  // Fetched again, since the document may have changed or closed while the name dialog was open.
  const DocumentLoadSuccessPtr now = host->state();
  if (!now) co_return;
  clearDrawing();
  const Area area({.name = *name,
                   .width = rect.width(),
                   .height = rect.height(),
                   .position = rect.topLeft(),
                   .isInitial = false,
                   .color = color});
  host->addDocumentEvent(
      AreasCreated({.areas = List<AreaPreset>(std::vector<AreaPreset>{
                        AreaPreset({.page = now->pageName(), .name = QString(), .quality = 1, .area = area})})}));
  host->refresh(true);
}

// Selects the area under the tap, and a tap on empty canvas deselects. Once an area is selected,
// the next drag can transform it instead of drawing.
void AreaHandler::onTapUp(const TapUpDetails& details, const EventContext& context) {
  std::optional<Area> hit;
  if (const auto page = context.getPage())
    hit = DocumentAreaHelper::getArea(*page, context.getCameraTransform().localToGlobal(details.localPosition));
  setCurrentArea(std::move(hit));
  context.refresh();
}

void AreaHandler::onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) {
  inspectArea(details.localPosition, context);
}

void AreaHandler::onPointerDown(const PointerEvent& event, const EventContext& context) {
  (void)context;
  // A mouse reaches the menu through its secondary button; other pointers get it by a long press,
  // so the kind is remembered here for onLongPressEnd.
  inspectOnLongPress_ = event.kind != PointerDeviceKind::mouse;
}

void AreaHandler::onLongPressEnd(const LongPressDetails& details, const EventContext& context) {
  if (inspectOnLongPress_) inspectArea(details.localPosition, context);
}

void AreaHandler::onPointerHover(const PointerEvent& event, const EventContext& context) {
  const CameraTransform camera = context.getCameraTransform();
  transformManager_.updateCurrentPosition(camera.localToGlobal(event.localPosition));
  transformManager_.updateCursor(camera.size, context.getSettings().touchSensitivity(), camera.rotation);
  context.updateCursor(transformManager_.cursor());
  context.refreshForegrounds();
}

bool AreaHandler::canChange(const PointerEvent& event, const EventContext& context) {
  (void)context;
  return event.kind == PointerDeviceKind::mouse && event.buttons != 2;
}

// Picks the area to open the menu for: the selected one if the point lies in its box, else the
// first one near the point, else the area currently entered. If several lie near the point, the
// user chooses among them instead.
void AreaHandler::inspectArea(QPointF local, const EventContext& context) {
  const DocumentLoadSuccessPtr state = context.getState();
  if (!state) return;
  const CameraTransform camera = context.getCameraTransform();
  const QPointF point = camera.localToGlobal(local);
  const DocumentPage& page = state->page();
  // Dividing by the camera size keeps the reach constant on screen: a sensitivity of 10 is 5
  // document units at size 2.
  std::vector<Area> candidates =
      DocumentAreaHelper::getAreas(page, point, context.getSettings().selectSensitivity() / camera.size);
  std::optional<Area> area;
  if (!candidates.empty())
    area = candidates.front();
  else if (!state->currentAreaName().isEmpty())
    area = page.getAreaByName(state->currentAreaName());
  if (transformManager_.isValid()) {
    // currentArea_ is copied before the next line clears it. The selection is dropped whether or
    // not the point was inside it.
    if (transformManager_.selectionBox().contains(point)) area = currentArea_;
    setCurrentArea(std::nullopt);
  }
  if (!area) return;
  context.refresh();
  if (candidates.size() < 2) {
    openAreaMenu(context.host(), local, *area);
    return;
  }
  // Several areas under the pointer: the user says which one.
  QStringList names;
  // The names keep the order of the candidates, so the index chosen in chooseArea leads back to
  // the right area, even where names look alike.
  for (const Area& candidate : candidates) names << candidate.name();
  detach(chooseArea(&context.host(), local, std::move(candidates), std::move(names), alive_),
         QStringLiteral("Choosing an area"));
}

QCoro::Task<> AreaHandler::chooseArea(HandlerHost* host, QPointF local, std::vector<Area> candidates,
                                      QStringList names, std::shared_ptr<bool> alive) {
  auto choosing = host->chooseOne(host->localizations().selectArea(), std::move(names));
  const std::optional<int> chosen = co_await choosing;
  // The index is checked for both ends of the range before it is used to access the vector.
  if (!*alive || !chosen || *chosen < 0 || std::size_t(*chosen) >= candidates.size()) co_return;
  openAreaMenu(*host, local, candidates[std::size_t(*chosen)]);
}

void AreaHandler::openAreaMenu(HandlerHost& host, QPointF local, const Area& area) {
  const DocumentLoadSuccessPtr state = host.state();
  if (!state) return;
  host.showContextMenu(local, buildAreaContextMenu(host, *state, area));
  host.refresh(true);
}

// Follows the selected area by name. If no area of that name is on the page any more, after a
// deletion or a rename, the lookup is empty and the selection is cleared.
void AreaHandler::onDocumentUpdated(const DocumentLoadSuccessPtr& now, const DocumentLoadSuccessPtr& before) {
  if (!currentArea_ || !now) return;
  const std::optional<Area> after = now->page().getAreaByName(currentArea_->name());
  if (before) {
    const std::optional<Area> earlier = before->page().getAreaByName(currentArea_->name());
    // An update that did not touch this area, with the selection equal to what is stored, leaves
    // everything as it is; otherwise the stored version replaces the local one.
    if (earlier == after && after && *currentArea_ == *after) return;
  }
  setCurrentArea(after);
}

Renderers AreaHandler::createForegrounds(HandlerHost& host, const DocumentPage& page,
                                         const std::optional<Area>& area) {
  (void)host;
  Renderers result;
  for (const Area& other : page.areas()) {
    if (area && !overlapsWithExtent(AreaHelper::rect(other), AreaHelper::rect(*area))) continue;
    // The stored version is skipped because currentArea_ is added below and may already be changed
    // by a running drag; drawing both would show the area twice.
    if (currentArea_ && other.name() == currentArea_->name()) continue;
    result.push_back(std::make_shared<AreaForegroundRenderer>(other));
  }
  if (currentArea_) result.push_back(std::make_shared<AreaForegroundRenderer>(*currentArea_));
  // Previews the rectangle being drawn, in the tool's colour and without a name. It also shows
  // while the name is being asked for.
  if (const auto rect = currentRect())
    result.push_back(std::make_shared<AreaForegroundRenderer>(Area(
        {.width = rect->width(), .height = rect->height(), .position = rect->topLeft(), .color = data().color()})));
  if (transformManager_.isValid()) result.push_back(transformManager_.renderer());
  return result;
}

// Drops the drawing and the selection but leaves alive_ set, so a name or area question already
// open still takes effect when answered.
void AreaHandler::resetInput(HandlerHost& host) {
  (void)host;
  clearDrawing();
  setCurrentArea(std::nullopt);
}

}  // namespace quillet
