/*
 * Turns pointer gestures, menu commands and clipboard data into a list of selected renderers and
 * into document events that change their elements. Selecting code fills `selected_` and then calls
 * `updateSelectionRect`, which rebuilds the transform manager's box from that list. A drag on the
 * box runs from `transform` through `updateTransformPosition` to `submitTransform`; in between,
 * `createForegrounds` draws the result of `getTransformed` and the stored elements stay unchanged.
 * When the document answers with new renderers, the renderer callbacks put them in place of the
 * old ones, so the list must be followed by a box update after each change.
 */
#include <application/handlers/select_handler.h>

#include <application/bloc/ray_cast.h>
#include <application/handlers/area_placement.h>
#include <application/cubits/settings/quillet_settings.h>
#include <application/helpers/element_data.h>
#include <application/handlers/elements_context_menu.h>
#include <application/helpers/offset_helper.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/renderer.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/models/element/label_element.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>
#include <record_kit/core/unique_id.h>
#include <record_kit/json/json_value.h>

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;
// Up to this many elements a drag shows each one transformed as it will be
// stored; more are dragged as one picture, so that a frame stays short.
constexpr std::size_t kExactPreviewLimit = 256;

// Renderers without an element, or whose element has no id, are left out, so the result can be
// shorter than the input and must not be matched to it by index.
List<QString> idsOf(const Renderers& renderers) {
  std::vector<QString> ids;
  for (const auto& renderer : renderers)
    if (const auto element = elementOf(*renderer); element && element->id()) ids.push_back(*element->id());
  return List<QString>(std::move(ids));
}

// Only the renderers of elements take part in a selection.
bool isElementRenderer(const RendererBase& renderer) { return elementOf(renderer).has_value(); }

// The text of the labels among the elements, one line each, in their order.
QString labelsText(const std::vector<PadElement>& elements) {
  QStringList lines;
  for (const PadElement& element : elements)
    if (const auto label = LabelElement::of(element); label && !label->text().isEmpty()) lines << label->text();
  return lines.join(QLatin1Char('\n'));
}

RayCastOptions hitOptions(std::optional<HitElementMode> mode) {
  RayCastOptions options;
  options.hitElementMode = mode;
  return options;
}

}  // namespace

// Copy and paste both ask for the type here, so what one writes the other finds. The page file
// type must have at least one media type, as `front` needs a non-empty list.
QString selectionClipboardMimeType() { return AssetFileTypeHelper::getMimeTypes(AssetFileType::page).front(); }

// Box ------------------------------------------------------------------------------

std::optional<QRectF> SelectHandler::getSelectionRect() const {
  std::optional<QRectF> result;
  for (const auto& renderer : selected_) {
    const auto r = renderer->expandedRect();
    if (!r || !(r->width() > 0) || !(r->height() > 0)) continue;
    result = result ? result->united(*r) : *r;
  }
  return result;
}

// Rebuilds the box in a frame turned by `rotation` about the document origin; without an argument
// the present box rotation is kept. Each renderer's four corners are first put through its own
// transform and then turned by -a, so plain minimum and maximum values give a tight box in that
// frame. Code that uses the box has to turn points the same way, as `getTransformed` does.
void SelectHandler::updateSelectionRect(std::optional<double> rotation) {
  const double a = rotation.value_or(transformManager_.boxRotation());
  std::optional<QRectF> box;
  double left = 0, top = 0, right = 0, bottom = 0;
  for (const auto& renderer : selected_) {
    auto r = renderer->rect();
    if (!r) continue;
    if (!(r->width() > 0) || !(r->height() > 0)) {
      // A straight horizontal or vertical line still gets a box to grab.
      const QPointF c = r->center();
      const double w = std::max(r->width(), 2.0), h = std::max(r->height(), 2.0);
      r = QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
    }
    for (const QPointF corner : {r->topLeft(), r->topRight(), r->bottomRight(), r->bottomLeft()}) {
      const QPointF p = OffsetHelper::rotate(renderer->transformPoint(corner, *r), QPointF(), -a);
      // The first corner sets all four limits. Starting from the zeros above would stretch the box
      // to the frame's origin whenever the selection lies away from it.
      if (!box) {
        left = right = p.x(), top = bottom = p.y();
        box.emplace();
      }
      left = std::min(left, p.x()), right = std::max(right, p.x());
      top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
    }
  }
  if (box) box = QRectF(QPointF(left, top), QPointF(right, bottom));
  // With nothing selected the manager also drops its own state before it is given the missing box.
  if (selected_.empty()) transformManager_.reset();
  transformManager_.select(box, a);
}

// Keeps the box upright on screen: a camera turned by 0.5 needs a box turned by -0.5. A running
// transform is left alone, because its scaling and turning are worked out against the box it began
// with.
void SelectHandler::syncSelectionRotation(const CameraTransform& camera) {
  if (!transformManager_.transformStart() && transformManager_.boxRotation() != -camera.rotation)
    updateSelectionRect(-camera.rotation);
}

// Drops both kinds of free selection, whichever mode was in use. `rubberBandRotation_` may stay,
// since `onScaleStart` sets it again before a band can use it.
void SelectHandler::clearFreeSelection() {
  rubberBandStart_.reset();
  rubberBand_.reset();
  lassoPoints_.reset();
}

bool SelectHandler::isSelectionHit(QPointF documentPoint, const EventContext& context) const {
  return transformManager_.isValid() &&
         transformManager_.shouldTransform(documentPoint, context.getCameraTransform().size,
                                           context.getSettings().touchSensitivity());
}

void SelectHandler::addToSelection(const Renderers& hits) {
  // One entry per element: a hit already selected is not added again.
  QSet<QString> present;
  // Ids are compared instead of pointers, because the same element can be shown by a newer
  // renderer than the one held here. Adding each accepted id to the set also catches duplicates
  // within `hits`.
  for (const auto& renderer : selected_) present.insert(renderer->id());
  for (const auto& renderer : hits) {
    if (!isElementRenderer(*renderer)) continue;
    const QString id = renderer->id();
    if (present.contains(id)) continue;
    present.insert(id);
    selected_.push_back(renderer);
  }
}

// Pointer input ----------------------------------------------------------------------

QHash<QString, RendererState> SelectHandler::rendererStates() const {
  QHash<QString, RendererState> states;
  if (!isTransforming() || isDuplicating_) return states;
  for (const auto& renderer : selected_) states.insert(renderer->id(), RendererState::hidden);
  return states;
}

// Looks at the press before any gesture is known. A press that can start a transform is remembered
// with its handle and its exact point, and `onScaleStart` uses it even if the pointer has since
// moved off the handle. The result is false for such a press and for one inside the box of a
// selection with bounds, true elsewhere.
bool SelectHandler::canChange(const PointerEvent& event, const EventContext& context) {
  const CameraTransform camera = context.getCameraTransform();
  syncSelectionRotation(camera);
  const QPointF p = camera.localToGlobal(event.localPosition);
  const double sensitivity = context.getSettings().touchSensitivity();
  if (transformManager_.shouldTransform(p, camera.size, sensitivity)) {
    pendingHit_ = PendingHit{transformManager_.getCornerHit(p, camera.size, sensitivity), p};
    return false;
  }
  pendingHit_.reset();
  return !(getSelectionRect() && transformManager_.contains(p));
}

void SelectHandler::onPointerHover(const PointerEvent& event, const EventContext& context) {
  const CameraTransform camera = context.getCameraTransform();
  syncSelectionRotation(camera);
  lastPointer_ = event.localPosition;
  // The position goes in before `updateCursor`, which is given no point of its own and so depends
  // on the one the manager holds.
  transformManager_.updateCurrentPosition(camera.localToGlobal(event.localPosition));
  transformManager_.updateCursor(camera.size, context.getSettings().touchSensitivity(), camera.rotation);
  context.updateCursor(cursor());
  context.refreshForegrounds();
}

bool SelectHandler::onScaleStart(const ScaleStartDetails& details, const EventContext& context) {
  // Taking the hit out here, before the first return, means that one press can start at most one
  // transform and a later gesture can't pick up an old handle.
  const std::optional<PendingHit> pending = std::exchange(pendingHit_, std::nullopt);
  // The secondary button alone pans the camera.
  if (context.getInputState().buttons == Qt::RightButton) return false;
  const CameraTransform camera = context.getCameraTransform();
  syncSelectionRotation(camera);
  lastPointer_ = details.localFocalPoint;
  const QPointF p = camera.localToGlobal(details.localFocalPoint);
  const double sensitivity = context.getSettings().touchSensitivity();
  if (pending || transformManager_.shouldTransform(p, camera.size, sensitivity)) {
    const auto corner = pending ? pending->corner : transformManager_.getCornerHit(p, camera.size, sensitivity);
    // Starting from the press position rather than the present one counts the distance moved
    // before the gesture was recognised as part of the drag.
    transform(context.host(), corner, false, std::nullopt, pending ? pending->position : p);
    return true;
  }
  // The camera's rotation is kept for the whole drag, so the band holds its angle even if the
  // camera turns meanwhile. A lasso needs no start point: its list is made at the first update.
  rubberBandRotation_ = camera.rotation;
  rubberBandStart_ = data().mode() == SelectMode::rectangle ? std::optional(p) : std::nullopt;
  context.refresh();
  return true;
}

void SelectHandler::onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) {
  // Two or more pointers leave the band, lasso or transform as it is.
  if (details.pointerCount >= 2) return;
  const CameraTransform camera = context.getCameraTransform();
  lastPointer_ = details.localFocalPoint;
  const QPointF p = camera.localToGlobal(details.localFocalPoint);
  if (!isTransforming()) {
    if (data().mode() == SelectMode::rectangle) {
      // Upright on screen as the camera stood when the drag began.
      const QPointF s = rubberBandStart_.value_or(p);
      const double theta = rubberBandRotation_;
      // Undoes the camera's turn about the start point, builds an upright rectangle there, and
      // then carries only its centre back; the renderer turns the rectangle itself. With s = (0,
      // 0), p = (4, 10) and a quarter turn, the rectangle is 10 wide and 4 high and its centre
      // comes back to (2, 5), halfway between s and p. So s and p remain opposite corners of the
      // band.
      const QPointF q = OffsetHelper::rotate(p, s, theta);
      QRectF r = QRectF(s, q).normalized();
      r.moveCenter(OffsetHelper::rotate(r.center(), s, -theta));
      rubberBand_ = std::make_shared<RectSelectionForegroundRenderer>(r, std::nullopt, std::nullopt, false, false,
                                                                      -theta * kDegreesPerRadian);
    } else {
      if (!lassoPoints_) lassoPoints_.emplace();
      lassoPoints_->push_back(p);
    }
  } else {
    updateTransformPosition(p, context);
  }
  context.refreshForegrounds();
}

void SelectHandler::onScaleEnd(const ScaleEndDetails& details, const EventContext& context) {
  (void)details;
  HandlerHost& host = context.host();
  pendingHit_.reset();
  // A finished transform takes precedence over free selection. The band and lasso are moved into
  // locals next, because `clearFreeSelection` would otherwise drop them before they are used for
  // picking.
  const std::optional<Renderers> next = submitTransform(host);
  const auto band = std::exchange(rubberBand_, nullptr);
  const auto lasso = std::exchange(lassoPoints_, std::nullopt);
  clearFreeSelection();
  context.refreshForegrounds();
  if (next) {
    // After placing copies this list is empty, so the selection is cleared; after a plain
    // transform it holds the moved renderers.
    selected_ = *next;
    updateSelectionRect();
    return;
  }
  // Without Control the new picks replace the selection, so a band or lasso around nothing clears
  // it. With Control they are added to it.
  if (!context.isCtrlPressed()) selected_.clear();
  const auto state = host.state();
  const RayCastOptions options = hitOptions(data().hitElementMode());
  // A band without width or without height covers no area and picks nothing. Its polygon is turned
  // by the rotation the band was drawn with, so what is picked matches what was seen.
  if (band && band->element().left() < band->element().right() && band->element().top() < band->element().bottom()) {
    addToSelection(
        rayCastPolygonNow(state, host.renderers(), rotatedRectPolygon(band->element(), band->rotation()), options));
    updateSelectionRect();
    context.refresh();
  } else if (lasso && !lasso->empty()) {
    addToSelection(rayCastPolygonNow(state, host.renderers(), *lasso, options));
    updateSelectionRect();
    context.refresh();
  } else {
    updateSelectionRect();
  }
}

void SelectHandler::onTapUp(const TapUpDetails& details, const EventContext& context) {
  const CameraTransform camera = context.getCameraTransform();
  syncSelectionRotation(camera);
  lastPointer_ = details.localPosition;
  if (isTransforming()) {
    // Copies being placed land where the tap is.
    updateTransformPosition(camera.localToGlobal(details.localPosition), context);
    if (auto next = submitTransform(context.host())) selected_ = *next;
    updateSelectionRect();
    context.refresh();
    return;
  }
  onSelectionAdd(context, details.localPosition, false);
}

// A press outside the box toggles the element under it, as a tap with Control would. Picking again
// for the menu is switched off, since it could select the very element that the toggle has just
// removed.
void SelectHandler::onLongPressEnd(const LongPressDetails& details, const EventContext& context) {
  const CameraTransform camera = context.getCameraTransform();
  syncSelectionRotation(camera);
  if (!isSelectionHit(camera.localToGlobal(details.localPosition), context))
    onSelectionAdd(context, details.localPosition, true);
  // The menu is for the selection as the press left it.
  onSelectionContext(context, details.localPosition, false);
}

void SelectHandler::onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) {
  lastPointer_ = details.localPosition;
  onSelectionContext(context, details.localPosition);
}

void SelectHandler::onContextMenu(QPointF localPosition, const EventContext& context) {
  // From the keyboard the menu belongs to the selection, wherever the pointer is.
  if (const auto rect = getSelectionRect())
    localPosition = context.getCameraTransform().globalToLocal(rect->center());
  onSelectionContext(context, localPosition, false);
}

// Does nothing during a transform or without a document state. With `pickHit`, a point off the
// selection makes the first element hit there the whole selection; if nothing is hit, the old
// selection stays and the menu opens for that.
void SelectHandler::onSelectionContext(const EventContext& context, QPointF localPosition, bool pickHit) {
  HandlerHost& host = context.host();
  const auto state = host.state();
  if (isTransforming() || !state) return;
  const CameraTransform camera = context.getCameraTransform();
  const QPointF p = camera.localToGlobal(localPosition);
  if (pickHit && !context.isCtrlPressed() && !isSelectionHit(p, context)) {
    // Dividing by the zoom keeps the probe the same size on screen: at size 2 the radius is 0.25
    // and the square 0.5 document units wide.
    const double radius = 0.5 / camera.size;
    const QRectF square(p - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    const Renderers hits = rayCastPolygonNow(state, host.renderers(), rotatedRectPolygon(square, 0));
    const auto hit = std::find_if(hits.begin(), hits.end(),
                                  [](const auto& r) { return isElementRenderer(*r) && r->expandedRect(); });
    if (hit != hits.end()) {
      selected_ = {*hit};
      updateSelectionRect();
    }
  }
  context.refresh();
  host.showContextMenu(localPosition, buildElementsContextMenu(host, *this, localPosition));
}

// Handles a tap at a view point. Inside the box it only switches the transform mode; outside, the
// first element hit replaces the selection or, when toggling, joins or leaves it. `forceToggle`
// gives a long press the toggling of Control without the key.
void SelectHandler::onSelectionAdd(const EventContext& context, QPointF localPosition, bool forceToggle) {
  if (isTransforming()) return;
  const CameraTransform camera = context.getCameraTransform();
  const QPointF p = camera.localToGlobal(localPosition);
  if (getSelectionRect() && transformManager_.contains(p)) {
    transformManager_.toggleTransformMode();
    context.refreshForegrounds();
    return;
  }
  transformManager_.resetTransform();
  HandlerHost& host = context.host();
  // The reach is constant on screen and shrinks in the document as the zoom grows: a sensitivity
  // of 8 at size 2 gives a radius of 4. The square is turned against the camera so that it lies
  // upright in the view.
  const double radius = context.getSettings().selectSensitivity() / camera.size;
  const QRectF square(p - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
  Renderers hits = rayCastPolygonNow(host.state(), host.renderers(),
                                     rotatedRectPolygon(square, -camera.rotation * kDegreesPerRadian));
  // Must come before the test for an empty list and the use of `front`; otherwise a renderer
  // without an element could become the selection or keep a tap on empty ground from clearing it.
  hits.erase(std::remove_if(hits.begin(), hits.end(), [](const auto& r) { return !isElementRenderer(*r); }),
             hits.end());
  const bool toggle = context.isCtrlPressed() || forceToggle;
  if (hits.empty()) {
    // Only the key itself protects the selection here. A long press on empty ground, which toggles
    // without Control, still clears it.
    if (context.isCtrlPressed()) return;
    selected_.clear();
  } else {
    const auto& hit = hits.front();
    if (!toggle) {
      selected_ = {hit};
    } else {
      const QString id = hit->id();
      const auto before = selected_.size();
      // The size tells whether the element was selected: if nothing was erased it was not, so it
      // is added. Matching by id works even when the hit is another renderer of the same element.
      std::erase_if(selected_, [&](const auto& r) { return r->id() == id; });
      if (selected_.size() == before) selected_.push_back(hit);
    }
  }
  updateSelectionRect();
  context.refresh();
}

// Transforms ---------------------------------------------------------------------------

void SelectHandler::updateTransformPosition(QPointF documentPoint, const EventContext& context) {
  transformManager_.updateModifiers(context.isAltPressed(), context.isShiftPressed());
  HandlerHost& host = context.host();
  const QSizeF viewport = context.viewportSize();
  // The point passes through the toggleable handlers on its way to the manager. They work in view
  // coordinates, so it is converted to the view, adjusted, and converted back with one and the
  // same camera. The callback borrows `host` by reference and copies the viewport size.
  transformManager_.updateCurrentPosition(documentPoint, [&host, viewport](QPointF point) {
    const CameraTransform camera = host.camera();
    const QPointF local = PointerManipulationHandler::calculatePointerPosition(
        host.toggleableHandlers(), camera.globalToLocal(point), viewport, camera);
    return camera.localToGlobal(local);
  });
}

void SelectHandler::transform(HandlerHost& host, std::optional<SelectionTransformCorner> corner, bool duplicate,
                              std::optional<Renderers> next, std::optional<QPointF> position) {
  clearFreeSelection();
  if (next) selected_ = std::move(*next);
  submitTransform(host);
  // The box has to be set upright before the start, as `syncSelectionRotation` leaves it alone
  // from then on.
  updateSelectionRect(-host.camera().rotation);
  transformManager_.startTransformWithCorner(corner, position);
  // Set only after `submitTransform`, which clears the flag. A picture left from an earlier drag
  // would show the wrong elements, so it is dropped as well.
  isDuplicating_ = duplicate;
  picture_.reset();
  host.refresh(true);
}

// Computes the selection as the running transform would leave it, without changing the selection
// or the document. Empty when the manager has no transform to apply. The result has one entry for
// each selected renderer in the same order, which `submitTransform` relies on to pair old with
// new.
std::optional<Renderers> SelectHandler::getTransformed() const {
  const auto t = transformManager_.getTransform();
  if (!t) return std::nullopt;
  const QRectF box = transformManager_.selectionBox();
  const double a = transformManager_.boxRotation();
  const QPointF newCenter = t->scalePoint(box.center(), box);
  Renderers result;
  result.reserve(selected_.size());
  for (const auto& renderer : selected_) {
    const auto r = renderer->rect();
    QPointF c = r ? r->center() : QPointF();
    // The centre is turned into the box's frame, scaled with the box, turned about the box's new
    // centre and brought back to document axes. The order matters: scaling works along the box's
    // sides, and `newCenter` is a point of the box's frame, so both steps must happen before the
    // last turn.
    c = OffsetHelper::rotate(c, QPointF(), -a);
    c = t->scalePoint(c, box);
    c = OffsetHelper::rotate(c, newCenter, t->rotation / kDegreesPerRadian);
    c = OffsetHelper::rotate(c, QPointF(), a);
    RendererBase::TransformOptions options;
    options.center = c;
    options.scaleX = t->scaleX;
    options.scaleY = t->scaleY;
    options.scaleRotation = a;
    options.rotation = t->rotation;
    options.scaleStrokeWidth = data().proportionalResizing();
    auto moved = renderer->transform(options);
    // A renderer that can't be transformed stays in the list unchanged, since leaving it out would
    // shift the later entries against `selected_`.
    result.push_back(moved ? moved : renderer);
  }
  return result;
}

// Ends the running transform and sends it to the document. Empty means that no transform ran, that
// there was no document state, in which case the transform keeps running, or that there was
// nothing to apply. An empty list means that copies were placed. The caller assigns the result to
// `selected_`; this method doesn't.
std::optional<Renderers> SelectHandler::submitTransform(HandlerHost& host) {
  if (!isTransforming()) return std::nullopt;
  const auto state = host.state();
  if (!state) return std::nullopt;
  // Taken before `deselect`, because it reads the transform and box from the manager. The flag and
  // picture are cleared before the next return, so a transform without effect doesn't leave them
  // behind for the next one.
  const auto transformed = getTransformed();
  transformManager_.deselect();
  picture_.reset();
  const bool duplicating = std::exchange(isDuplicating_, false);
  if (!transformed) return std::nullopt;
  if (duplicating) {
    std::vector<PadElement> copies;
    // Here the copies get ids of their own; until now they shared those of the originals, and
    // adding them as they were would put two elements under one id.
    for (const auto& renderer : *transformed)
      if (auto element = elementOf(*renderer)) copies.push_back(element->withId(createUniqueId()));
    host.addDocumentEvent(ElementsCreated({.elements = List<PadElement>(std::move(copies)),
                                           .pageName = state->pageName(),
                                           .layer = state->currentLayer()}));
    return Renderers();
  }
  if (host.settings().bringMovedElementsToFront())
    host.addDocumentEvent(ElementsArranged(
        {.arrangement = Arrangement::front, .elements = idsOf(*transformed), .pageName = state->pageName()}));
  std::vector<std::pair<QString, List<PadElement>>> changes;
  // Old and new are paired by position. The change is filed under the old element's id and carries
  // a list of one replacement; pairs lacking an element or an old id are skipped.
  for (std::size_t i = 0; i < selected_.size() && i < transformed->size(); ++i) {
    const auto before = elementOf(*selected_[i]);
    const auto after = elementOf(*(*transformed)[i]);
    if (!before || !before->id() || !after) continue;
    changes.emplace_back(*before->id(), List<PadElement>({*after}));
  }
  host.addDocumentEvent(
      ElementsChanged({.elements = Map<List<PadElement>>(std::move(changes)), .pageName = state->pageName()}));
  return transformed;
}

// Commits a running transform instead of dropping it. That has to come before the manager's reset,
// which would lose it.
void SelectHandler::resetInput(HandlerHost& host) {
  submitTransform(host);
  clearFreeSelection();
  pendingHit_.reset();
  transformManager_.reset();
  host.refresh(false);
}

void SelectHandler::dispose(HandlerHost& host) { submitTransform(host); }

// Foregrounds ----------------------------------------------------------------------------

Renderers SelectHandler::createForegrounds(HandlerHost& host, const DocumentPage& page,
                                           const std::optional<Area>& area) {
  (void)page, (void)area;
  transformManager_.setForceProportional(data().proportionalResizing());
  syncSelectionRotation(host.camera());
  Renderers result;
  // With 256 selected elements each is still drawn transformed; from 257 on one picture is used.
  // It is painted on the first frame of the drag, and later frames only change its matrix, so
  // their cost doesn't grow with the selection. Before there is a transform, a default result
  // stands in for it.
  if (isTransforming() && selected_.size() > kExactPreviewLimit) {
    if (!picture_) picture_ = SelectionPictureRenderer::paint(selected_, host.camera());
    const TransformResult t = transformManager_.getTransform().value_or(TransformResult{});
    if (picture_)
      result.push_back(picture_->withTransform(
          selectionTransformMatrix(t, transformManager_.selectionBox(), transformManager_.boxRotation())));
  } else if (auto transformed = getTransformed())
    result = std::move(*transformed);
  else if (isTransforming() && !isDuplicating_)
    result = selected_;
  if (getSelectionRect()) result.push_back(transformManager_.renderer());
  if (rubberBand_) result.push_back(rubberBand_);
  if (lassoPoints_) result.push_back(std::make_shared<LassoSelectionForegroundRenderer>(*lassoPoints_, std::nullopt));
  return result;
}

// Renderer changes ------------------------------------------------------------------------

bool SelectHandler::onRenderersCreated(const Renderers& renderers) {
  bool replaced = false;
  if (!pendingSelection_.isEmpty()) {
    Renderers arrived;
    for (const auto& created : renderers)
      if (const auto element = elementOf(*created); element && element->id() && pendingSelection_.remove(*element->id()))
        arrived.push_back(created);
    if (!arrived.empty()) {
      selected_ = std::move(arrived);
      pendingSelection_.clear();
      updateSelectionRect();
      return true;
    }
  }
  for (auto& selected : selected_) {
    const auto element = elementOf(*selected);
    if (!element) continue;
    for (const auto& created : renderers) {
      const auto made = elementOf(*created);
      // Compares whole elements, not just ids, so a selected renderer is exchanged only for one
      // that shows exactly the same content. This is how the temporary renderers left by a paste
      // or a transform give way to the page's own.
      if (made && *made == *element) {
        selected = created;
        replaced = true;
        break;
      }
    }
  }
  updateSelectionRect();
  return replaced;
}

// Puts the updated renderers in place of the old one if its element was selected. They go to the
// end of the list, so the order can change. An empty `updated` passes the `all_of` test and simply
// takes the element out of the selection.
bool SelectHandler::onRendererUpdated(const std::shared_ptr<RendererBase>& old, const Renderers& updated) {
  if (!isElementRenderer(*old)) return false;
  const QString id = old->id();
  if (std::none_of(selected_.begin(), selected_.end(), [&](const auto& r) { return r->id() == id; })) return false;
  if (!std::all_of(updated.begin(), updated.end(), [](const auto& r) { return isElementRenderer(*r); })) return false;
  std::erase_if(selected_, [&](const auto& r) { return r->id() == id; });
  selected_.insert(selected_.end(), updated.begin(), updated.end());
  updateSelectionRect();
  return true;
}

// Matches by id, because a reload brings new renderer objects. Selected elements that no longer
// exist drop out, and the others keep their order.
void SelectHandler::onRenderersReloaded(const Renderers& renderers) {
  QHash<QString, std::shared_ptr<RendererBase>> byId;
  for (const auto& renderer : renderers)
    if (const auto element = elementOf(*renderer); element && element->id()) byId.insert(*element->id(), renderer);
  Renderers kept;
  for (const auto& selected : selected_)
    if (const auto found = byId.find(selected->id()); found != byId.end()) kept.push_back(found.value());
  selected_ = std::move(kept);
  updateSelectionRect();
}

// Selection operations ------------------------------------------------------------------------

bool SelectHandler::copySelection(HandlerHost& host, bool cut) {
  const auto state = host.state();
  if (!state) return false;
  const auto rect = getSelectionRect();
  if (!rect) return false;
  // The elements are stored relative to this corner, so that `paste` only has to add its target
  // point. Bounds starting at (120, 80) give a shift of (-120, -80); pasted at (300, 50), the
  // selection starts there.
  const QPointF origin = rect->topLeft();
  std::vector<PadElement> elements;
  for (const auto& renderer : selected_) {
    RendererBase::TransformOptions options;
    options.position = -origin;
    // A renderer that returns nothing from the move is copied with its element as it stands.
    const auto moved = renderer->transform(options);
    if (auto element = elementOf(moved ? *moved : *renderer)) elements.push_back(*element);
  }
  const DocumentPage page(
      {.layers = {DocumentLayer({.id = createUniqueId(), .name = QString(), .content = List<PadElement>(elements)})}});
  const std::string text = pageDataJson(page, state->data()).toJsonText();
  // Other programs get the labels' text, and pictures once they are drawn.
  std::vector<ClipboardContent> forms{{QByteArray::fromStdString(text), selectionClipboardMimeType()}};
  if (const QString labels = labelsText(elements); !labels.isEmpty())
    forms.push_back({labels.toUtf8(), QStringLiteral("text/plain")});
  // The elements leave the page only once the clipboard holds them.
  if (!host.writeClipboardContents(forms)) {
    host.showMessage(host.localizations().error());
    return false;
  }
  // This call and the removal both read `selected_`, so it is cleared only after them. `forms` can
  // be moved away here because the clipboard has already been written.
  host.offerClipboardPictures({selected_.begin(), selected_.end()}, *rect, std::move(forms));
  if (cut) host.addDocumentEvent(ElementsRemoved({.elements = idsOf(selected_), .pageName = state->pageName()}));
  selected_.clear();
  updateSelectionRect();
  host.refresh(true);
  return true;
}

bool SelectHandler::paste(HandlerHost& host, QPointF documentPoint) {
  const auto state = host.state();
  if (!state) return false;
  const auto bytes = host.readClipboard(selectionClipboardMimeType());
  if (!bytes) return false;
  std::vector<PadElement> elements;
  try {
    const JsonValue json = JsonValue::parse(bytes->toStdString());
    const JsonValue* content = json.toObject().find(QStringLiteral("content"));
    if (!content || !content->isArray()) return false;
    // All items are parsed before any is placed, so one that throws makes the whole paste fail
    // with the document untouched.
    for (const JsonValue& item : content->toArray()) elements.push_back(PadElement::fromJsonText(item.toJsonText()));
  } catch (const std::exception&) {
    // Not a selection this program wrote: nothing to paste.
    return false;
  }
  if (elements.empty()) return false;
  std::vector<PadElement> placed;
  for (const PadElement& element : elements) {
    std::shared_ptr<RendererBase> renderer;
    try {
      renderer = RendererBase::fromInstance(element.withId(createUniqueId()));
    } catch (const std::exception&) {
      // An element for which no renderer can be made is still pasted under a new id, but at its
      // stored coordinates, as moving it takes a renderer.
      placed.push_back(element.withId(createUniqueId()));
      continue;
    }
    RendererBase::TransformOptions options;
    options.position = documentPoint;
    if (auto moved = renderer->transform(options)) renderer = moved;
    if (auto element = elementOf(*renderer)) placed.push_back(*element);
  }
  List<PadElement> landing(std::move(placed));
  // Runs on the moved elements, and both the selection and the event below use its result, so they
  // agree on where the elements are. That agreement lets `onRenderersCreated` match them by value.
  if (const std::optional<QRectF> area = host.placementArea()) landing = placeInArea(landing, *area);
  Renderers pasted;
  for (const PadElement& element : landing) {
    try {
      pasted.push_back(RendererBase::fromInstance(element));
    } catch (const std::exception&) {
      // Placed, but nothing to select it by.
    }
  }
  // The pasted elements are the selection before they are sent: their
  // renderers may be made while the event is added, and take their place.
  selected_ = std::move(pasted);
  updateSelectionRect(-host.camera().rotation);
  host.addDocumentEvent(
      ElementsCreated({.elements = landing, .pageName = state->pageName(), .layer = state->currentLayer()}));
  host.refresh(true);
  return true;
}

// Builds separate renderers on the same layers and starts a move with them as the selection. They
// keep the originals' ids until `submitTransform` places them. The originals aren't touched, and
// without a document state or a selection nothing starts.
void SelectHandler::duplicateSelection(HandlerHost& host) {
  if (!host.state() || selected_.empty()) return;
  Renderers copies;
  for (const auto& renderer : selected_)
    if (const auto element = elementOf(*renderer))
      copies.push_back(RendererBase::fromInstance(*element, renderer->layer()));
  transform(host, std::nullopt, true, std::move(copies), std::nullopt);
}

void SelectHandler::deleteSelection(HandlerHost& host) {
  const auto state = host.state();
  if (!state) return;
  // The ids are collected for the event before the list is cleared.
  host.addDocumentEvent(ElementsRemoved({.elements = idsOf(selected_), .pageName = state->pageName()}));
  selected_.clear();
  updateSelectionRect();
  host.refreshForegrounds();
}

void SelectHandler::arrangeSelection(HandlerHost& host, Arrangement arrangement) {
  const auto state = host.state();
  if (!state) return;
  host.addDocumentEvent(
      ElementsArranged({.arrangement = arrangement, .elements = idsOf(selected_), .pageName = state->pageName()}));
}

void SelectHandler::flipSelection(HandlerHost& host, Qt::Orientation axis) {
  const auto state = host.state();
  const auto rect = getSelectionRect();
  if (!state || !rect) return;
  std::vector<std::pair<QString, List<PadElement>>> changes;
  for (const auto& renderer : selected_) {
    const auto element = elementOf(*renderer);
    if (!element || !element->id()) continue;
    // Each element is mirrored within the bounds of the whole selection, not its own, so the
    // arrangement is mirrored too. With bounds from x = 100 to 300 and a vertical centre line at
    // 200, an element centred on 120 ends at 280. Elements that can't be flipped are left out, and
    // if none can, no event is sent.
    const auto flipped = renderer->flip(axis, *rect);
    if (!flipped) continue;
    if (auto mirrored = elementOf(*flipped)) changes.emplace_back(*element->id(), List<PadElement>({*mirrored}));
  }
  if (changes.empty()) return;
  host.addDocumentEvent(
      ElementsChanged({.elements = Map<List<PadElement>>(std::move(changes)), .pageName = state->pageName()}));
}

// Replaces the selection rather than adding to it. Going through `addToSelection` keeps it to one
// entry per id, and the box is set upright for the present camera.
void SelectHandler::selectAll(HandlerHost& host, const std::function<bool(const RendererBase&)>& filter) {
  if (!host.state()) return;
  selected_.clear();
  Renderers all;
  for (const auto& renderer : host.renderers())
    if (isElementRenderer(*renderer) && (!filter || filter(*renderer))) all.push_back(renderer);
  addToSelection(all);
  updateSelectionRect(-host.camera().rotation);
  host.refreshForegrounds();
}

void SelectHandler::clearSelection(HandlerHost& host) {
  selected_.clear();
  updateSelectionRect();
  host.refreshForegrounds();
}

// Starts from the base class's actions and replaces those a selection handles itself. The lambdas
// hold this handler and `host` by reference, so the returned actions must not be run after either
// is gone.
HandlerActions SelectHandler::getActions(HandlerHost& host) {
  HandlerActions actions = Handler::getActions(host);
  actions[HandlerIntent::selectAllText] = [this, &host] { selectAll(host); };
  actions[HandlerIntent::deleteSelection] = [this, &host] { deleteSelection(host); };
  actions[HandlerIntent::copySelection] = [this, &host] { copySelection(host, false); };
  actions[HandlerIntent::cutSelection] = [this, &host] { copySelection(host, true); };
  actions[HandlerIntent::pasteText] = [this, &host] {
    const CameraTransform camera = host.camera();
    // Pastes where the pointer was last seen in the view, or at the view's origin if it has not
    // been seen yet. When the clipboard holds no selection, the application's own paste gets its
    // turn.
    const QPointF at = camera.localToGlobal(lastPointer_.value_or(QPointF()));
    if (!paste(host, at)) host.invokeIntent(ApplicationIntent::paste);
  };
  return actions;
}

}  // namespace quillet
