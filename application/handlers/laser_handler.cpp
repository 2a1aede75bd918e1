/*
 * Draws temporary strokes as foregrounds and raises no document event for them. A press that may
 * draw puts a stroke in elements_ under its pointer; moves extend it through addPoint, and lifting
 * passes it to submitted_, the trail. Every accepted point sets lastChange_ and restarts the tick,
 * so one clock governs the whole trail. createForegrounds works out the trail's age from that
 * clock at each redraw, while the stored strokes stay unchanged until tick or stopTimer drops
 * them.
 */
#include <application/handlers/laser_handler.h>

#include <application/handlers/pen_handler.h>
#include <application/renderers/elements/pen_renderer.h>
#include <record_kit/core/unique_id.h>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

bool isLaserStylus(PointerDeviceKind kind) {
  return kind == PointerDeviceKind::stylus || kind == PointerDeviceKind::invertedStylus;
}

// Seconds as whole milliseconds; a negative or broken value is no time at
// all (a day at most, so the sum cannot overflow).
Duration laserMilliseconds(double seconds) {
  // The negated test also catches NaN, for which every comparison is false. 0.25 seconds gives 250
  // ms.
  if (!(seconds > 0)) return Duration::zero();
  return Duration(std::llround(std::min(seconds, 86400.0) * 1000));
}

}  // namespace

LaserHandler::~LaserHandler() = default;

Duration LaserHandler::duration() const { return laserMilliseconds(data().duration()); }
Duration LaserHandler::hideDuration() const { return laserMilliseconds(data().hideDuration()); }

// This is the one place that passes forceCreate: a press turned away here leaves no stroke, so the
// moves that follow it add nothing.
void LaserHandler::onPointerDown(const PointerEvent& event, const EventContext& context) {
  changeStartedDrawing(context);
  context.refreshForegrounds();
  if (!context.getInputState().moveEnabled || isLaserStylus(event.kind)) {
    addPoint(context, event.pointer, event.localPosition, event.kind, event.pressure, true);
  } else {
    // Fingers moving the camera draw nothing.
    elements_.clear();
  }
}

void LaserHandler::onPointerMove(const PointerEvent& event, const EventContext& context) {
  addPoint(context, event.pointer, event.localPosition, event.kind, event.pressure);
}

// The last point goes in before submit, because submit removes the stroke from elements_ and
// addPoint could no longer find it.
void LaserHandler::onPointerUp(const PointerEvent& event, const EventContext& context) {
  addPoint(context, event.pointer, event.localPosition, event.kind, getPressureOfEvent(event));
  submit(context.host(), {event.pointer});
}

void LaserHandler::addPoint(const EventContext& context, int pointer, QPointF localPosition, PointerDeviceKind kind,
                            double pressure, bool forceCreate) {
  HandlerHost& host = context.host();
  const auto state = host.state();
  if (!state) return;
  const CameraTransform camera = host.camera();
  const QPointF position = PointerManipulationHandler::calculatePointerPosition(
      host.toggleableHandlers(), localPosition, context.viewportSize(), camera);
  // Checked before a stroke is looked up or created, so under pen-only input a finger can neither
  // start nor extend one.
  if (host.inputState().effectivePenOnlyInput && !isLaserStylus(kind)) return;
  auto found = elements_.find(pointer);
  if (found == elements_.end() && !forceCreate) return;
  const QPointF global = camera.localToGlobal(position);
  if (!std::isfinite(global.x()) || !std::isfinite(global.y())) return;
  if (!std::isfinite(pressure) || !(pressure > 0)) pressure = 0.5;
  const PathPoint point(global.x(), global.y(), pressure);
  if (found == elements_.end()) {
    // The width is divided by the zoom so that it looks the same on screen at any zoom: a width of
    // 5 at zoom 2 is stored as 2.5 document units. A zoom that is not a positive finite number
    // counts as 1.
    const double zoom = std::isfinite(camera.size) && camera.size > 0 ? camera.size : 1;
    const double width = std::isfinite(data().strokeWidth()) && data().strokeWidth() > 0 ? data().strokeWidth() : 5;
    elements_.emplace(pointer, PenElement({
                                   .collection = state->currentCollection(),
                                   .points = List<PathPoint>({point}),
                                   .property = PenProperty({
                                       .strokeWidth = width / zoom,
                                       .thinning = data().thinning(),
                                       .paint = SolidElementPaint({.color = data().color()}),
                                       .fillPaint = SolidElementPaint({.color = SRGBColor()}),
                                       .smoothing = 0.5,
                                       .streamline = 0.3,
                                   }),
                               }));
  } else {
    std::vector<PathPoint> points(found->second.points().begin(), found->second.points().end());
    points.push_back(point);
    found->second = found->second.withPoints(List<PathPoint>(std::move(points)));
  }
  host.refreshForegrounds();
  startTimer(host);
}

// Pointers without a stroke are skipped, and a redraw is requested only if something moved.
void LaserHandler::submit(HandlerHost& host, const std::vector<int>& pointers) {
  bool any = false;
  for (int pointer : pointers) {
    auto found = elements_.find(pointer);
    if (found == elements_.end()) continue;
    submitted_.push_back(found->second);
    elements_.erase(found);
    any = true;
  }
  if (any) host.refreshForegrounds();
}

// Runs for each accepted point, so drawing with one pointer also keeps the strokes already lifted
// from ageing.
void LaserHandler::startTimer(HandlerHost& host) {
  scheduler_ = &host.scheduler();
  lastChange_ = scheduler_->now();
  // The callback holds a reference to the host, so the timer must be cancelled, as dispose does,
  // before the host goes away.
  timer_ = scheduler_->start(tickInterval, [this, &host] { tick(host); });
}

void LaserHandler::tick(HandlerHost& host) {
  // Strictly greater: at exactly the full duration the strokes are still stored, but hideProgress
  // is already 1 and nothing of them is drawn.
  if (lastChange_ && scheduler_->now() - *lastChange_ > fullDuration()) {
    // Only the trail ages: a pointer resting on the canvas keeps its stroke
    // and draws on when it moves again.
    submitted_.clear();
    lastChange_.reset();
    timer_.cancel();
  } else {
    // Each tick arms the next, which keeps the fade moving without further input.
    timer_ = scheduler_->start(tickInterval, [this, &host] { tick(host); });
  }
  host.refreshForegrounds();
}

void LaserHandler::stopTimer() {
  lastChange_.reset();
  submitted_.clear();
  elements_.clear();
  timer_.cancel();
}

// The pointers are copied first because submit erases from elements_ and would upset the loop.
// stopTimer then drops the trail as well, so nothing drawn survives a reset.
void LaserHandler::resetInput(HandlerHost& host) {
  std::vector<int> pointers;
  for (const auto& [pointer, element] : elements_) pointers.push_back(pointer);
  submit(host, pointers);
  stopTimer();
}

void LaserHandler::dispose(HandlerHost& host) {
  (void)host;
  stopTimer();
}

double LaserHandler::hideProgress(Duration elapsed) const {
  const auto shown = duration(), hiding = hideDuration();
  // No hide time: the trail goes at once when its time is up, never 0 / 0.
  if (hiding <= Duration::zero()) return elapsed >= shown ? 1 : 0;
  // With 5000 ms shown and 500 ms hiding, an elapsed time of 5250 gives 250 / 500 = 0.5. Earlier
  // times come out negative and are clamped to 0.
  return std::clamp(double((elapsed - shown).count()) / double(hiding.count()), 0.0, 1.0);
}

PenElement LaserHandler::agedElement(const PenElement& element, Duration elapsed) const {
  const double t = hideProgress(elapsed);
  if (data().animation() == LaserAnimation::path) {
    const auto n = element.points().size();
    // Points go from the start of the stroke: of 10 points at t = 0.25, 2.5 rounds to 3 and the
    // last 7 remain.
    const auto from = std::min<std::size_t>(n, std::size_t(std::llround(double(n) * t)));
    return element.withPoints(
        List<PathPoint>(std::vector<PathPoint>(element.points().begin() + from, element.points().end())));
  }
  // The alpha is the top byte of the colour value. An alpha of 255 at t = 0.5 becomes 128, while
  // the lower three bytes stay as they are.
  const int alpha = int(data().color().value() >> 24);
  const auto faded = std::clamp<long long>(std::llround((1 - t) * alpha), 0, 255);
  const SRGBColor color((data().color().value() & 0x00FFFFFFu) | (std::uint32_t(faded) << 24));
  const PenProperty& property = element.property();
  return element.withProperty(property.withPaint(SolidElementPaint({.color = color, .blur = property.paint().blur()})));
}

Renderers LaserHandler::createForegrounds(HandlerHost& host, const DocumentPage& page,
                                          const std::optional<Area>& area) {
  (void)page, (void)area;
  Renderers renderers;
  // Strokes still being drawn are never aged. One with a single point is left out, so a press
  // without movement shows nothing.
  for (const auto& [pointer, element] : elements_)
    if (element.points().size() >= 2) renderers.push_back(std::make_shared<PenRenderer>(element));
  const Duration elapsed = lastChange_ ? host.scheduler().now() - *lastChange_ : Duration::zero();
  if (hideProgress(elapsed) >= 1) return renderers;
  for (const PenElement& element : submitted_) {
    const PenElement aged = agedElement(element, elapsed);
    if (aged.points().size() >= 2) renderers.push_back(std::make_shared<PenRenderer>(aged));
  }
  return renderers;
}

}  // namespace quillet
