/*
 * Pointer events become erase steps that run in a coroutine, and what the steps hit is collected
 * until the swipe ends. Down, move and up put a request into the current gesture; runSteps takes
 * requests out, eraseAt awaits the hit test and records removals or cut pieces, and commit sends
 * them. The handler and its coroutines meet only in the shared state, which rendererStates and
 * createForegrounds read to preview the result. After a commit that state stays until
 * onViewportUpdated clears it, or until a reset drops it.
 */
#include <application/handlers/eraser_handler.h>

#include <application/handlers/eraser_cursor.h>
#include <application/handlers/eraser_geometry.h>
#include <application/handlers/renderer_element.h>
#include <application/renderers/renderer.h>
#include <async_state/async/detach.h>
#include <quillet_api/models/element/pen_element.h>
#include <record_kit/core/unique_id.h>

#include <QSet>

#include <cmath>

namespace quillet {

namespace {

// A NaN distance fails both "too short" comparisons in eraseAt, so a bad point would be swept and
// then kept as the start of later sweeps.
bool eraserFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The kinds a tool may erase while its eraseElements setting is off; hits of other kinds are then
// skipped.
bool isDrawnElement(const PadElement& element) {
  return element.is<PenElement>() || element.is<ShapeElement>() || element.is<PolygonElement>();
}

}  // namespace

// One erase step to do. The tool record is copied in, so a step keeps the width and settings of
// its event even if replaceTool runs while it waits.
struct EraserHandler::Request {
  QPointF position;
  EventContext context;
  // Set on pointer up, so that the last stretch is erased even when it is shorter than the radius.
  bool force = false;
  EraserTool tool;
};

// The state of one swipe. A reset puts a new object in its place, so a step suspended in a hit
// test still holds the old one and finds it cancelled.
struct EraserHandler::Gesture {
  bool cancelled = false;
  bool running = false;
  std::optional<Request> pending;
  // Where the last step was done, in document coordinates.
  std::optional<QPointF> lastPosition;
  // The pointer went up: the swipe is sent once its steps are done.
  std::optional<EventContext> finish;

  // Final for this gesture: nothing sets the flag back. running is left alone, because the
  // coroutine clears it when it ends.
  void cancel() {
    cancelled = true;
    pending.reset();
    finish.reset();
  }
};

struct EraserHandler::Shared {
  EraserMode mode = EraserMode::stroke;
  bool disposed = false;
  std::shared_ptr<Gesture> gesture = std::make_shared<Gesture>();
  std::optional<QPointF> cursorPosition;
  // Stroke mode: what replaces each changed element, in the order first changed.
  std::vector<std::pair<QString, std::vector<PadElement>>> replacements;
  // Position of each id in replacements. Entries are appended and only cleared together, so a
  // stored position stays valid.
  QHash<QString, std::size_t> replacementIndex;
  // Path mode: the elements to remove, in the order touched.
  QStringList removedIds;
  // The same ids as removedIds, for a quick duplicate check.
  QSet<QString> removedSet;
  // The swipe was sent: what it changed stays hidden (and its pieces drawn)
  // until the renderers follow.
  bool awaitingChange = false;
  // Set by commit for onViewportUpdated, which is given no host.
  HandlerHost* lastHost = nullptr;

  void clear() {
    replacements.clear();
    replacementIndex.clear();
    removedIds.clear();
    removedSet.clear();
    awaitingChange = false;
  }
  // The old gesture is cancelled before it is replaced; otherwise its suspended step would go on
  // and write into the cleared lists. mode and disposed survive a reset.
  void reset() {
    gesture->cancel();
    gesture = std::make_shared<Gesture>();
    cursorPosition.reset();
    lastHost = nullptr;
    clear();
  }
};

// The mode comes from data(), since the parameter has been moved from by then.
EraserHandler::EraserHandler(EraserTool tool) : ToolHandler(std::move(tool)), shared_(std::make_shared<Shared>()) {
  shared_->mode = data().mode();
}

EraserHandler::~EraserHandler() {
  // Steps still waiting for a hit test end without touching anything.
  shared_->disposed = true;
  shared_->gesture->cancel();
}

bool EraserHandler::replaceTool(const Tool& tool) {
  const EraserTool* typed = tool.as<EraserTool>();
  if (!typed || typed->mode() != data().mode()) return false;
  return ToolHandler::replaceTool(tool);
}

// After a reset this looks at the new gesture, so it is false even while a cancelled step still
// waits for its hit test.
bool EraserHandler::isErasing() const { return shared_->gesture->running || shared_->gesture->pending.has_value(); }

QHash<QString, RendererState> EraserHandler::rendererStates() const {
  QHash<QString, RendererState> states;
  for (const QString& id : shared_->removedIds) states.insert(id, RendererState::hidden);
  for (const auto& [id, pieces] : shared_->replacements) states.insert(id, RendererState::hidden);
  return states;
}

// The reset leaves no last position, so the first step sweeps from the point to itself and a plain
// tap erases too.
void EraserHandler::onPointerDown(const PointerEvent& event, const EventContext& context) {
  if (shared_->disposed) return;
  resetInput(context.host());
  shared_->cursorPosition = event.localPosition;
  context.refreshForegrounds();
  erase(event.localPosition, context, false);
}

void EraserHandler::onPointerMove(const PointerEvent& event, const EventContext& context) {
  if (shared_->disposed) return;
  shared_->cursorPosition = event.localPosition;
  context.refreshForegrounds();
  erase(event.localPosition, context, false);
}

void EraserHandler::onPointerHover(const PointerEvent& event, const EventContext& context) {
  if (shared_->disposed) return;
  shared_->cursorPosition = event.localPosition;
  context.refreshForegrounds();
}

void EraserHandler::onPointerUp(const PointerEvent& event, const EventContext& context) {
  if (shared_->disposed) return;
  Gesture& gesture = *shared_->gesture;
  if (gesture.cancelled) return;
  // Set before erase, which may run all the steps before it returns; runSteps looks for finish
  // right after its loop.
  gesture.finish = context;
  erase(event.localPosition, context, true);
}

void EraserHandler::erase(QPointF position, const EventContext& context, bool force) {
  const std::shared_ptr<Gesture>& gesture = shared_->gesture;
  gesture->pending = Request{position, context, force, data()};
  if (gesture->running) return;
  // Set before the coroutine starts. If the steps ended at once, setting it afterwards would leave
  // it true and block every later step of the gesture.
  gesture->running = true;
  detach(runSteps(shared_, gesture), QStringLiteral("Erasing"));
}

QCoro::Task<> EraserHandler::runSteps(std::shared_ptr<Shared> shared, std::shared_ptr<Gesture> gesture) {
  struct Stop {
    Gesture& gesture;
    // Runs on every way out, an exception included, so that the next pointer event can start the
    // steps again.
    ~Stop() {
      gesture.running = false;
      gesture.pending.reset();
    }
  } stop{*gesture};
  while (!gesture->cancelled && gesture->pending) {
    Request request = std::move(*gesture->pending);
    // A moved-from optional still holds a value, so without this the loop would not end. It also
    // frees the slot for events that arrive during the await.
    gesture->pending.reset();
    co_await eraseAt(shared, gesture, std::move(request));
  }
  // With the pointer still down there is no finish: the coroutine just ends, and the next move
  // starts another.
  if (gesture->cancelled || shared->disposed || !gesture->finish) co_return;
  const EventContext context = *gesture->finish;
  gesture->finish.reset();
  commit(*shared, context);
}

QCoro::Task<> EraserHandler::eraseAt(std::shared_ptr<Shared> shared, std::shared_ptr<Gesture> gesture,
                                     Request request) {
  HandlerHost& host = request.context.host();
  // Read once, so that the point and the rotation of the swept square belong to the same camera.
  const CameraTransform camera = host.camera();
  const QPointF g = camera.localToGlobal(request.position);
  const double radius = request.tool.strokeWidth();
  if (!eraserFinite(g) || !std::isfinite(radius) || !(radius > 0)) co_return;
  if (gesture->lastPosition) {
    const QPointF d = g - *gesture->lastPosition;
    // Squared lengths avoid a root. With radius 5, a move of (3, 4) gives 25 and waits, while (3,
    // 5) gives 34 and runs. A forced step runs for any distance above 0.
    const double d2 = d.x() * d.x() + d.y() * d.y();
    // Short moves wait: the next step sweeps from the same place, so nothing between is missed.
    if (request.force ? d2 <= 0 : d2 <= radius * radius) co_return;
  }
  if (!host.state()) co_return;
  const QPointF from = gesture->lastPosition.value_or(g);
  const PersistentLockState locks = host.viewLocks();
  RayCastOptions options;
  options.useCollection = locks.lockCollection();
  options.useLayer = locks.lockLayer();
  options.hitElementMode = request.tool.hitElementMode();
  const RendererList hits =
      co_await host.rayCastPolygon(sweptEraserSquare(from, g, radius, camera.rotation), std::move(options));
  // The wait may have outlasted the swipe or the handler. Nothing below suspends, so the results
  // of one step are recorded together.
  if (gesture->cancelled || shared->disposed) co_return;

  bool changed = false;
  for (const auto& renderer : hits) {
    const std::optional<PadElement> found = elementOfRenderer(*renderer);
    if (!found || !found->id()) continue;
    const PadElement& element = *found;
    if (!request.tool.eraseElements() && !isDrawnElement(element)) continue;
    const QString id = *element.id();
    if (shared->mode == EraserMode::path) {
      if (shared->removedSet.contains(id)) continue;
      shared->removedSet.insert(id);
      shared->removedIds.push_back(id);
      changed = true;
      continue;
    }
    // No value means the pen stays as it is; an empty list means nothing of it is left. Each piece
    // is a copy of the pen with its own points and a new id.
    auto cutPen = [&](const PenElement& pen) -> std::optional<std::vector<PadElement>> {
      const PathPoints points(pen.points().begin(), pen.points().end());
      const auto pieces = cutTransformedPenPointsForEraser(points, pen.rotation(), pen.shear(), from, g, radius);
      if (!pieces) return std::nullopt;
      std::vector<PadElement> result;
      for (const PathPoints& piece : *pieces)
        result.push_back(PadElement(pen.withId(createUniqueId()).withPoints(List<PathPoint>(piece))));
      return result;
    };
    // On the first hit the document's element is cut. Anything but a pen gets an empty
    // replacement, which erases it whole.
    const auto present = shared->replacementIndex.find(id);
    if (present == shared->replacementIndex.end()) {
      std::vector<PadElement> replacement;
      if (const PenElement* pen = element.as<PenElement>()) {
        auto pieces = cutPen(*pen);
        if (!pieces) continue;
        replacement = std::move(*pieces);
      }
      // Taken before the append, so the size is the new entry's position: 0 for the first one.
      shared->replacementIndex.insert(id, shared->replacements.size());
      shared->replacements.emplace_back(id, std::move(replacement));
      changed = true;
      continue;
    }
    if (!element.is<PenElement>()) continue;
    // Later hits cut the pieces left so far, because the hit element is still the uncut one and
    // would bring erased parts back. If A and B are left and B splits into B1 and B2, the list
    // becomes A, B1, B2.
    std::vector<PadElement>& current = shared->replacements[*present].second;
    std::vector<PadElement> next;
    bool cut = false;
    for (const PadElement& piece : current) {
      const PenElement* pen = piece.as<PenElement>();
      auto pieces = pen ? cutPen(*pen) : std::nullopt;
      if (!pieces) {
        next.push_back(piece);
        continue;
      }
      cut = true;
      next.insert(next.end(), pieces->begin(), pieces->end());
    }
    if (!cut) continue;
    current = std::move(next);
    changed = true;
  }
  // Kept even when nothing was hit, so the next sweep starts here.
  if (!gesture->cancelled) gesture->lastPosition = g;
  if (!changed) co_return;
  if (shared->mode == EraserMode::path)
    request.context.refresh();
  else
    request.context.refreshForegrounds();
}

void EraserHandler::commit(Shared& shared, const EventContext& context) {
  const auto state = context.getState();
  const std::optional<QString> pageName = state ? std::optional(state->pageName()) : std::nullopt;
  if (shared.mode == EraserMode::path) {
    // A swipe that touched nothing sends no event and leaves awaitingChange false.
    if (shared.removedIds.isEmpty()) return;
    context.addDocumentEvent(ElementsRemoved(
        {.elements = List<QString>(std::vector<QString>(shared.removedIds.begin(), shared.removedIds.end())),
         .pageName = pageName}));
  } else {
    if (shared.replacements.empty()) return;
    std::vector<std::pair<QString, List<PadElement>>> entries;
    entries.reserve(shared.replacements.size());
    // An element erased whole goes in with an empty list.
    for (const auto& [id, pieces] : shared.replacements) entries.emplace_back(id, List<PadElement>(pieces));
    context.addDocumentEvent(
        ElementsChanged({.elements = Map<List<PadElement>>(std::move(entries)), .pageName = pageName}));
  }
  shared.awaitingChange = true;
  shared.lastHost = &context.host();
}

void EraserHandler::onViewportUpdated(const CameraViewport& viewport) {
  (void)viewport;
  Shared& shared = *shared_;
  if (!shared.awaitingChange || !shared.lastHost) return;
  HandlerHost& host = *shared.lastHost;
  // Cleared before the refresh, so that the rebuild no longer sees hidden elements or preview
  // pieces and a nested call returns early.
  shared.lastHost = nullptr;
  shared.clear();
  host.refresh(true);
  host.delayedBake();
}

void EraserHandler::resetInput(HandlerHost& host) {
  (void)host;
  // What an unfinished swipe changed is dropped, not sent.
  shared_->reset();
}

void EraserHandler::dispose(HandlerHost& host) {
  shared_->disposed = true;
  resetInput(host);
}

Renderers EraserHandler::createForegrounds(HandlerHost& host, const DocumentPage& page,
                                           const std::optional<Area>& area) {
  (void)host, (void)page, (void)area;
  Renderers renderers;
  if (shared_->mode == EraserMode::stroke)
    for (const auto& [id, pieces] : shared_->replacements)
      for (const PadElement& piece : pieces) {
        const PenElement* pen = piece.as<PenElement>();
        if (pen && pen->points().size() >= 1) renderers.push_back(RendererBase::fromInstance(piece));
      }
  // There is no cursor before the first pointer event or after a reset. Its size follows the
  // current record, not that of a waiting step.
  if (shared_->cursorPosition)
    renderers.push_back(std::make_shared<EraserCursor>(*shared_->cursorPosition, data().strokeWidth()));
  return renderers;
}

}  // namespace quillet
