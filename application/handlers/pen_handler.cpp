/*
 * Pointer samples become pen strokes here, and finished strokes go to the document as creation
 * events. Samples pass through addPoint into a point buffer per pointer, and elements() copies
 * that buffer into the pointer's element only when it is read, so elements_ must not be read for
 * its points without that call. A submitted stroke stays in submittedElements_ and is still drawn
 * as a foreground until its own renderer appears or a viewport update shows it missing. A pointer
 * that rests long enough may have its ink replaced by a recognised shape. Both the buffers and the
 * shape timers hang on the pointer's entry in strokes_, which onPointerDown makes and onPointerUp
 * removes.
 */
#include <application/handlers/pen_handler.h>

#include <application/cubits/settings/quillet_settings.h>
#include <application/handlers/unistroke_recognizer.h>
#include <application/i18n/app_localizations.h>
#include <application/models/viewport.h>
#include <application/renderers/elements/pen_renderer.h>
#include <quillet_api/models/element/shape_element.h>
#include <record_kit/core/unique_id.h>

#include <QSet>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

bool isStylus(PointerDeviceKind kind) {
  return kind == PointerDeviceKind::stylus || kind == PointerDeviceKind::invertedStylus;
}

// Not a number fails this too, so callers can fall back to a default on a plain false.
bool usable(double v) { return std::isfinite(v) && v > 0; }

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Turns p about the origin by an angle in radians: (1, 0) turned by pi/2 becomes (0, 1).
QPointF rotated(QPointF p, double angle) {
  const double cos = std::cos(angle), sin = std::sin(angle);
  return QPointF(p.x() * cos - p.y() * sin, p.x() * sin + p.y() * cos);
}

constexpr std::size_t maxShapeDetectionPoints = 600;

// The buffer of the longest stroke ended on this thread, kept for the next:
// a long stroke then grows into memory already touched, where a fresh page
// costs far more than the points written to it.
std::vector<PathPoint>& sparePoints() {
  thread_local std::vector<PathPoint> spare;
  return spare;
}

// The spare is left without a buffer until a stroke hands one back, so a second pointer pressed
// meanwhile starts from an empty vector. The clear is needed because clearPoints swaps buffers in
// with their old points still inside; it keeps the capacity.
std::vector<PathPoint> takeSparePoints() {
  std::vector<PathPoint> points = std::move(sparePoints());
  points.clear();
  return points;
}

}  // namespace

// Scales a stylus reading by its device range: 3 in a range of 1 to 5 gives 0.5, and 2 gives 0.25.
// Other devices, and a stylus reading at or below its minimum, count as 0.5. The result is not
// capped at 1.
double getPressureOfEvent(const PointerEvent& event) {
  double range = event.pressureMax - event.pressureMin;
  if (!(range > 0)) range = 1;
  const double p = isStylus(event.kind) ? (event.pressure - event.pressureMin) / range : 0.5;
  return usable(p) ? p : 0.5;
}

PenHandler::~PenHandler() = default;

std::optional<Qt::CursorShape> PenHandler::cursor() const {
  if (hideCursor_ && hasStrokeInProgress()) return Qt::BlankCursor;
  return Qt::CrossCursor;
}

// Hides the document's renderers of submitted strokes while createForegrounds still draws them,
// since otherwise both would paint and a translucent stroke would look darker for a moment.
QHash<QString, RendererState> PenHandler::rendererStates() const {
  QHash<QString, RendererState> states;
  for (const PenElement& element : submittedElements_)
    if (element.id()) states.insert(*element.id(), RendererState::hidden);
  return states;
}

// Snaps the sample, converts it to document coordinates and appends it to the pointer's stroke.
// Without a stroke it adds nothing unless shouldCreate is set, as onPointerDown does, so a pointer
// whose stroke was dropped cannot begin a new one just by moving.
void PenHandler::addPoint(const EventContext& context, int pointer, QPointF localPosition, PointerDeviceKind kind,
                          double pressure, bool refresh, bool shouldCreate) {
  HandlerHost& host = context.host();
  const CameraTransform camera = host.camera();
  const QuilletSettings& settings = host.settings();
  const QPointF position = PointerManipulationHandler::calculatePointerPosition(
      host.toggleableHandlers(), localPosition, context.viewportSize(), camera);
  const QPointF global = camera.localToGlobal(position);
  // A broken position or camera (a zoom of 0) gives no point: the document
  // could never be saved with it.
  if (!finite(global)) return;
  if (!host.isInBounds(global)) return;
  auto last = lastPositions_.find(pointer);
  // Compared after snapping and in view coordinates: a release at the place of the last move adds
  // no second point.
  if (last != lastPositions_.end() && last->second == position) return;
  lastPositions_[pointer] = position;
  if (host.inputState().effectivePenOnlyInput && !isStylus(kind)) return;
  if (settings.ignorePressure() == IgnorePressure::always) pressure = 1;
  if (!usable(pressure)) pressure = 0.5;
  // A broken camera zoom must not turn into a broken width.
  const double zoom = usable(camera.size) ? camera.size : 1;
  // With a zoom-dependent tool a width of 5 drawn at zoom 2 is stored as 2.5; otherwise the factor
  // is 1 and it stays 5.
  const double factor = data().zoomDependent() ? zoom : 1;

  auto element = elements_.find(pointer);
  if (element == elements_.end() && !shouldCreate) return;
  const PathPoint point(global.x(), global.y(), pressure);
  Stroke& stroke = strokes_[pointer];
  std::vector<PathPoint>& points = stroke.points;
  if (element == elements_.end()) {
    const auto state = host.state();
    PenProperty property = data().property();
    // A stored or typed width of 0, below 0 or not a number would paint
    // nothing, or garbage: such a stroke gets the default width.
    const double width = usable(property.strokeWidth()) ? property.strokeWidth() : PenProperty().strokeWidth();
    points = takeSparePoints();
    points.push_back(point);
    stroke.pointsPending = false;
    elements_.emplace(pointer, PenElement({
                                   .collection = state ? state->currentCollection() : QString(),
                                   .id = createUniqueId(),
                                   .zoom = zoom,
                                   .combineId = data().combinePaths() ? data().id() : std::nullopt,
                                   .points = List<PathPoint>(points),
                                   .property = property.withStrokeWidth(width / factor),
                               }));
  } else {
    // The element later takes the whole buffer, so an empty one must first get back the points the
    // element already has, or they would be lost.
    if (points.empty()) points.assign(element->second.points().begin(), element->second.points().end());
    points.push_back(point);
    // The first reading of a press is replaced by the second: pressures 0.1 and 0.4 become 0.4 and
    // 0.4. This happens once, when the second point arrives.
    if (points.size() == 2 && settings.ignorePressure() == IgnorePressure::first)
      points[0] = PathPoint(points[0].x(), points[0].y(), points[1].pressure());
    // The element takes the points when it is next read: a sample costs the
    // same however long the stroke is.
    stroke.pointsPending = true;
  }
  if (refresh) host.delayedRefreshForegrounds();
}

// Starts a stroke when input does not move the camera or a stylus is used. The entry in strokes_
// is made in either case. What is left under the same pointer id is cleared first, because
// addPoint would otherwise extend it.
void PenHandler::onPointerDown(const PointerEvent& event, const EventContext& context) {
  HandlerHost& host = context.host();
  host.cancelDelayedBake();
  changeStartedDrawing(context);
  hideCursor_ = host.settings().hideCursorWhileDrawing();
  Stroke& stroke = strokes_[event.pointer];
  if (!host.inputState().moveEnabled || isStylus(event.kind)) {
    elements_.erase(event.pointer);
    stroke.clearPoints();
    addPoint(context, event.pointer, event.localPosition, event.kind, getPressureOfEvent(event), true, true);
  } else {
    // Several fingers may be moving the camera: nothing they began is a stroke.
    elements_.clear();
    for (auto& [pointer, other] : strokes_) other.clearPoints();
    host.refreshForegrounds();
  }
}

// Brings the elements up to date with their buffers, then returns them. It is const but writes to
// the cached elements; a stroke with nothing pending is skipped, so repeated reads copy no points.
const std::map<int, PenElement>& PenHandler::elements() const {
  for (auto& [pointer, element] : elements_) {
    const auto stroke = strokes_.find(pointer);
    if (stroke == strokes_.end() || !stroke->second.pointsPending) continue;
    element = element.withPoints(List<PathPoint>(stroke->second.points));
    stroke->second.pointsPending = false;
  }
  return elements_;
}

void PenHandler::onPointerMove(const PointerEvent& event, const EventContext& context) {
  auto found = strokes_.find(event.pointer);
  if (found == strokes_.end()) return;
  if (!finite(event.localPosition)) return;
  Stroke& stroke = found->second;
  // A repeated position does not start the wait again, so a pointer held still lets the shape
  // timer run out even if events keep coming.
  if (stroke.lastLocalPosition == event.localPosition) return;
  stroke.lastLocalPosition = event.localPosition;
  // The tool's time is in seconds: 0.5 gives 500 milliseconds. A negative time is raised to zero
  // below.
  const auto delay = Duration(std::lround(data().shapeDetectionTime() * 1000));
  // The callback keeps the pointer id and not the stroke, because the entry may be gone when it
  // runs; tickShapeDetection looks it up again.
  stroke.shapeDetectionTimer = context.host().scheduler().start(
      std::max(delay, Duration::zero()),
      [this, pointer = event.pointer, context] { tickShapeDetection(pointer, context); });
  addPoint(context, event.pointer, event.localPosition, event.kind, getPressureOfEvent(event));
  // Past the most that shape detection looks at, the stroke is too long for
  // it anyway: one more position says so.
  if (stroke.localPoints.size() <= maxShapeDetectionPoints) stroke.localPoints.push_back(event.localPosition);
}

// The order matters: the timer stops first, the last point joins the stroke, and the entry in
// strokes_ goes last, because submitElements still reads the pending points from it. The point
// asks for no redraw of its own.
void PenHandler::onPointerUp(const PointerEvent& event, const EventContext& context) {
  auto found = strokes_.find(event.pointer);
  if (found != strokes_.end()) found->second.shapeDetectionTimer.cancel();
  addPoint(context, event.pointer, event.localPosition, event.kind, getPressureOfEvent(event), false);
  lastPositions_.erase(event.pointer);
  submitElements(context.host(), {event.pointer});
  strokes_.erase(event.pointer);
}

// Moves the strokes of the given pointers out of elements_ and sends them as one creation event.
// Pointers without a stroke are passed over, and if none has one no event is sent.
void PenHandler::submitElements(HandlerHost& host, const std::vector<int>& pointers) {
  // Kept for onRenderersCreated and onViewportUpdated, which are not given a host.
  lastHost_ = &host;
  std::vector<PenElement> submitted;
  elements();
  for (int pointer : pointers) {
    auto element = elements_.find(pointer);
    if (element == elements_.end()) continue;
    submitted.push_back(element->second);
    elements_.erase(element);
    if (auto stroke = strokes_.find(pointer); stroke != strokes_.end()) stroke->second.clearPoints();
  }
  if (submitted.empty()) return;
  for (int pointer : pointers) lastPositions_.erase(pointer);
  // Done before the event goes out, so that renderers created in answer to it already find these
  // strokes waiting.
  submittedElements_.insert(submittedElements_.end(), submitted.begin(), submitted.end());
  const auto state = host.state();
  std::vector<PadElement> padElements(submitted.begin(), submitted.end());
  host.addDocumentEvent(ElementsCreated({
      .elements = List<PadElement>(std::move(padElements)),
      .pageName = state ? std::optional(state->pageName()) : std::nullopt,
      .layer = state ? std::optional(state->currentLayer()) : std::nullopt,
  }));
  host.refresh(false);
}

// Runs when the pointer has rested for the detection time. The collected positions are used up
// whether or not a shape is found, so the next attempt looks only at what is drawn after this one.
void PenHandler::tickShapeDetection(int pointer, const EventContext& context) {
  auto found = strokes_.find(pointer);
  if (found == strokes_.end()) return;
  std::vector<QPointF> positions = std::move(found->second.localPoints);
  found->second.localPoints.clear();
  if (!data().shapeDetectionEnabled() || !elements_.contains(pointer)) return;
  if (positions.empty() || positions.size() > maxShapeDetectionPoints) return;
  HandlerHost& host = context.host();
  const CameraTransform current = host.camera();
  // This camera maps view points into the unrotated frame: its position is turned by the rotation
  // and its own rotation set to 0. The shape's corners are therefore straight on screen, and
  // orientCreatedElement gets the real rotation afterwards.
  CameraTransform camera = current;
  camera.position = rotated(current.position, current.rotation);
  camera.rotation = 0;

  static const UnistrokeRecognizer recognizer;
  const auto result = recognizer.recognize(positions);
  if (!result) return;
  std::optional<PathShape> shape;
  std::optional<QString> message;
  const SolidElementPaint clear({.color = SRGBColor()});
  if (result->name == "line") {
    shape = LineShape();
    message = host.localizations().line();
  } else if (result->name == "circle") {
    shape = CircleShape({.fillPaint = clear});
    message = host.localizations().circle();
  } else if (result->name == "rectangle") {
    shape = RectangleShape({.fillPaint = clear});
  } else if (result->name == "triangle") {
    shape = TriangleShape({.fillPaint = clear});
  }
  // Any other recognised name leaves the ink as it is, and the stroke goes on.
  if (!shape) return;
  const auto state = host.state();
  const PenProperty& pen = data().property();
  const PadElement element = orientCreatedElement(
      ShapeElement({
          .collection = state ? state->currentCollection() : QString(),
          .id = createUniqueId(),
          .firstPosition = camera.localToGlobal(result->first),
          .secondPosition = camera.localToGlobal(result->second),
          .property =
              ShapeProperty({.strokeWidth = usable(pen.strokeWidth()) ? pen.strokeWidth() : PenProperty().strokeWidth(),
                             .shape = *shape,
                             .paint = pen.paint(),
                             .strokeStyle = StrokeStyle::solid,
                             .dashMultiplier = 1,
                             .gapMultiplier = 1}),
      }),
      current.rotation);
  // The ink goes in first and the shape takes its place: one undo brings the
  // handwriting back, should the shape be a misreading of it.
  const PenElement ink = elements().at(pointer);
  const auto pageName = state ? std::optional(state->pageName()) : std::nullopt;
  host.addDocumentEvent(ElementsCreated({
      .elements = List<PadElement>({PadElement(ink)}),
      .pageName = pageName,
      .layer = state ? std::optional(state->currentLayer()) : std::nullopt,
  }));
  // Keyed by the ink's id, so the creation event above has to come first.
  host.addDocumentEvent(ElementsChanged({
      .elements = Map<List<PadElement>>{{*ink.id(), List<PadElement>({element})}},
      .pageName = pageName,
  }));
  // Only this pointer's stroke became the shape; other pointers draw on.
  elements_.erase(pointer);
  // The entry itself stays while the pointer is down. With no element left, further moves draw
  // nothing until the next press.
  found->second.clearPoints();
  if (message) host.showMessage(*message);
  context.refresh();
}

// Discards strokes in progress without sending them and stops their timers. Strokes already
// submitted stay, as they still wait for their renderers.
void PenHandler::clearInput() {
  elements_.clear();
  for (auto& [pointer, stroke] : strokes_) {
    stroke.shapeDetectionTimer.cancel();
    stroke.clearPoints();
    stroke.localPoints.clear();
    stroke.lastLocalPosition.reset();
  }
  lastPositions_.clear();
}

// Submits unfinished strokes instead of losing them. The pointers are copied out first because
// submitElements erases from elements_ as it goes.
void PenHandler::resetInput(HandlerHost& host) {
  std::vector<int> pointers;
  for (const auto& [pointer, element] : elements_) pointers.push_back(pointer);
  submitElements(host, pointers);
  clearInput();
}

// Unlike resetInput, this drops the unfinished strokes: nothing of them reaches the document.
void PenHandler::onScaleStartAbort(const EventContext& context) {
  clearInput();
  context.refresh();
}

void PenHandler::dispose(HandlerHost& host) {
  (void)host;
  clearInput();
  strokes_.clear();
  submittedElements_.clear();
  lastHost_ = nullptr;
}

// Stops previewing the submitted strokes whose pen renderers now exist, matched by id. Returns
// whether any was removed.
bool PenHandler::onRenderersCreated(const Renderers& renderers) {
  QSet<QString> ids;
  for (const auto& renderer : renderers)
    if (dynamic_cast<const PenRenderer*>(renderer.get())) ids.insert(renderer->id());
  if (ids.isEmpty()) return false;
  const auto before = submittedElements_.size();
  std::erase_if(submittedElements_, [&](const PenElement& e) { return e.id() && ids.contains(*e.id()); });
  if (submittedElements_.size() == before) return false;
  // Baking waits until the last submitted stroke has its renderer and no pointer is drawing. With
  // two strokes waiting, the first renderer to arrive asks for no bake.
  if (submittedElements_.empty() && !hasStrokeInProgress() && lastHost_) lastHost_->delayedBake();
  return true;
}

// One waiting stroke found in the viewport is enough to keep them all; they are dropped together
// only if none is found.
void PenHandler::onViewportUpdated(const CameraViewport& viewport) {
  if (submittedElements_.empty()) return;
  QStringList ids;
  for (const PenElement& e : submittedElements_)
    if (e.id()) ids.append(*e.id());
  // A submitted stroke's renderer is one of the last added: the lists are
  // read from their ends, so a viewport change of a dense page costs the
  // few strokes waiting, not a set of every renderer of it.
  auto shows = [&ids](const CameraViewport::Renderers& list) {
    for (auto it = list.end(); it != list.begin();) {
      --it;
      if (ids.contains((*it)->id())) return true;
    }
    return false;
  };
  if (shows(viewport.unbakedElements) || (viewport.isBaked() && shows(viewport.bakedElements))) return;
  // The change was never applied (a read-only document): drop what waits for it.
  submittedElements_.clear();
  if (!lastHost_) return;
  lastHost_->refresh(false);
  if (!hasStrokeInProgress()) lastHost_->delayedBake();
}

// Draws the strokes in progress and then the submitted ones. A stroke of one point gets no
// preview. Each copy has a fresh id, so the hidden state that rendererStates sets for the
// submitted id does not apply to it.
Renderers PenHandler::createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) {
  (void)host, (void)page, (void)area;
  Renderers renderers;
  elements();
  auto add = [&](const PenElement& element) {
    if (element.points().size() < 2) return;
    renderers.push_back(std::make_shared<PenRenderer>(element.withId(createUniqueId())));
  };
  for (const auto& [pointer, element] : elements_) add(element);
  for (const PenElement& element : submittedElements_) add(element);
  return renderers;
}

// Empties the stroke and leaves the larger of the two buffers as the spare: with room for 4000
// points here and 1000 in the spare, they change places. The caller must have read pending points
// through elements() before this, or they are lost.
void PenHandler::Stroke::clearPoints() {
  if (points.capacity() > sparePoints().capacity()) std::swap(points, sparePoints());
  points.clear();
  pointsPending = false;
}

// Entries erased from strokes_ with points still in them also offer their buffer for reuse.
PenHandler::Stroke::~Stroke() { clearPoints(); }

}  // namespace quillet
