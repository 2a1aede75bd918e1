/*
 * Shows the document and feeds the user's input to the editor. Mouse, pen and touch events become
 * pointer inputs for the coordinator, which can pass them to the gesture recogniser; recognised
 * gestures come back to the coordinator through a listener. Changes in the renderer, tool and
 * transform holders arrive by subscription and lead to repaints, new shortcuts, bakes or a slide
 * animation. Painting keeps the document in a cached image and draws the foreground over it on
 * each paint. Coroutines started here carry a lifetime token, because the canvas can go while they
 * are suspended.
 */
#include <application/views/canvas/editor_canvas.h>

#include <application/cubits/editor_input.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/settings/quillet_settings.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/renderer.h>
#include <application/renderers/view_painter.h>
#include <application/logging/logger.h>
#include <application/views/canvas/canvas_context_menu.h>
#include <application/views/canvas/text_input_keys.h>
#include <application/views/canvas/viewport_input_coordinator.h>
#include <application/views/input/gesture_recognizer.h>
#include <application/views/input/held_keys.h>
#include <application/views/input/qt_pointer_input.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/subscription.h>

#include <QAction>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

// Recognised gestures go to the coordinator as they are.
class EditorCanvas::Gestures : public GestureListener {
 public:
  // Only a reference is kept, so the coordinator has to outlive the recogniser that calls this
  // listener.
  explicit Gestures(ViewportInputCoordinator& input) : input_(input) {}
  void onTapUp(const TapUpDetails& details) override { input_.handleTapUp(details); }
  void onSecondaryTapUp(const TapUpDetails& details) override { input_.handleSecondaryTapUp(details); }
  void onLongPressDown(const LongPressDetails& details) override { input_.handleLongPressDown(details); }
  void onLongPressEnd(const LongPressDetails& details) override { input_.handleLongPressEnd(details); }
  void onScaleStart(const ScaleStartDetails& details) override { input_.handleScaleStart(details); }
  void onScaleUpdate(const ScaleUpdateDetails& details) override { input_.handleScaleUpdate(details); }
  void onScaleEnd(const ScaleEndDetails& details) override { input_.handleScaleEnd(details); }

 private:
  ViewportInputCoordinator& input_;
};

namespace {

// The wheel's notch (120 eighths of a degree) pans this many logical pixels.
constexpr double kPixelsPerNotch = 50;

bool arrivesAsOwnEvents(const QPointingDevice* device) {
  // Fingers and pens come as touch and tablet events; Qt's mouse copies of
  // them would be seen twice.
  const PointerDeviceKind kind = pointerDeviceKindOf(device);
  return kind == PointerDeviceKind::touch || kind == PointerDeviceKind::stylus ||
         kind == PointerDeviceKind::invertedStylus;
}

// The frame around the selected elements; none when no element is selected.
std::optional<QRectF> selectionBounds(const std::optional<Selection>& selection) {
  if (!selection) return std::nullopt;
  // Items that are not renderers, null renderers and renderers without a rectangle add nothing, so
  // a selection can still end with no bounds. Rectangles of 10 by 10 at (0, 0) and (20, 20) give
  // one of 30 by 30 at (0, 0).
  std::optional<QRectF> bounds;
  for (const SelectionItem& item : selection->selected()) {
    const auto* renderer = std::get_if<std::shared_ptr<RendererBase>>(&item);
    if (!renderer || !*renderer) continue;
    if (const auto rect = (*renderer)->expandedRect()) bounds = bounds ? bounds->united(*rect) : *rect;
  }
  return bounds;
}

// Only the primary and secondary colours follow the widget's palette; the rest keep the defaults
// of ColorScheme.
ColorScheme colorsOf(const QWidget& widget) {
  ColorScheme colors;
  colors.primary = widget.palette().color(QPalette::Highlight);
  colors.secondary = widget.palette().color(QPalette::Link);
  return colors;
}

}  // namespace

EditorCanvas::EditorCanvas(EditorCanvasHolders holders, EditorCanvasHost& host, QWidget* parent)
    : QWidget(parent), holders_(holders), host_(host), keys_(std::make_unique<HeldKeys>()) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setTabletTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // Whether an input method composes here is asked of inputMethodQuery.
  setAttribute(Qt::WA_InputMethodEnabled);
  // Drags from other programs come as the system services' drop events; the
  // canvas itself takes no Qt drops, so they reach the window's plug-in.
  dropTarget_ = new SystemDropTarget(
      this, [this](SystemDropDetails details) { return importDrop(std::move(details), scope_.token()); },
      [this](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          reportDropError(QString::fromUtf8(e.what()));
        }
      });
  dropTarget_->setEnabled(acceptsDrops());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Every pixel is painted: nothing is erased under it first.
  setAttribute(Qt::WA_OpaquePaintEvent);

  // The coordinator is built before the recogniser, and the recogniser is destroyed before the
  // coordinator. The callbacks that reach gestures_ therefore test it first.
  ViewportInputCoordinator::View view;
  view.viewportSize = [this] { return QSizeF(size()); };
  view.settleSlide = [this] { settleSlide(); };
  view.delayedBake = [this] { delayBake(); };
  view.gestureInput = [this](const PointerInput& input) {
    if (gestures_) gestures_->addPointerInput(input);
  };
  view.cancelGesturePointer = [this](int pointer) {
    if (gestures_) gestures_->cancelPointer(pointer);
  };
  view.resetGestures = [this] {
    if (gestures_) gestures_->reset();
  };
  input_ = std::make_unique<ViewportInputCoordinator>(holders_, host_, *keys_, std::move(view));
  gestureListener_ = std::make_unique<Gestures>(*input_);
  gestures_ = std::make_unique<GestureRecognizer>(host_.scheduler(), *gestureListener_);

  // The animation runs a plain progress from 0 to 1. The distance it stands for lies in
  // slideOffsetFrom_ and slideSizeFrom_, so one animation object serves every slide.
  slide_ = new QVariantAnimation(this);
  slide_->setStartValue(0.0);
  slide_->setEndValue(1.0);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });

  subscriptions_.push_back(holders_.renderer.subscribe([this](const RendererRuntimeState&) { rendererChanged(); }));
  // The counter is part of the cached layer's key. Without it a repaint request would find the
  // other parts of the key unchanged and show the old image.
  subscriptions_.push_back(holders_.renderer.subscribeRepaint([this] {
    ++repaints_;
    update();
  }));
  subscriptions_.push_back(holders_.tools.subscribe([this](const ToolRuntimeState&) { toolsChanged(); }));
  subscriptions_.push_back(holders_.transform.subscribe([this](const CameraTransform&) { transformChanged(); }));
  // A slide already present in the transform is noted as seen, so the first unrelated transform
  // change does not start it again.
  slideStarted_ = holders_.transform.state().friction ? std::optional(holders_.transform.state().friction->lastUpdate)
                                                      : std::nullopt;
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) leaveForeground();
  });
  lastViewport_ = holders_.renderer.state().cameraViewport.get();
  // Subscriptions report later changes; this call sets the cursor and the actions for the tool
  // that is current now.
  toolsChanged();
}

EditorCanvas::~EditorCanvas() {
  // The animation is a child and outlives the members its slots use.
  slide_->disconnect(this);
  slide_->stop();
  // The order follows the references: the subscriptions' callbacks use the coordinator, and the
  // recogniser calls the listener, which refers to the coordinator. The coordinator therefore goes
  // last.
  subscriptions_.clear();
  gestures_.reset();
  input_.reset();
}

// State changes ---------------------------------------------------------------------------

void EditorCanvas::documentChanged() {
  // Whether drops are accepted depends on the document's state, so the target is set anew with
  // each document change. Dropping the key forces the next paint to render the document layer
  // again.
  dropTarget_->setEnabled(acceptsDrops());
  documentKey_.reset();
  checkViewportSize();
  update();
}

void EditorCanvas::rendererChanged() {
  const void* viewport = holders_.renderer.state().cameraViewport.get();
  // Viewports are compared by address, so a renderer change that keeps the same viewport asks for
  // no repaint here. The size is checked either way.
  if (viewport != lastViewport_) {
    lastViewport_ = viewport;
    update();
  }
  checkViewportSize();
}

void EditorCanvas::toolsChanged() {
  const ToolRuntimeState& state = holders_.tools.state();
  // A temporary cursor wins over the tool's own; with neither, the widget goes back to the
  // inherited cursor.
  const ToolCursor cursor = state.temporaryCursor ? state.temporaryCursor : state.cursor;
  if (cursor) {
    setCursor(*cursor);
  } else {
    unsetCursor();
  }
  const HandlerPtr handler = input_->viewportHandler();
  // Tool state changes often while the handler stays the same. Comparing addresses keeps the
  // actions from being rebuilt each time.
  if (handler.get() != lastHandler_) {
    lastHandler_ = handler.get();
    bindActions();
  }
  // Whether the input method composes here follows the handler's editing.
  if (hasFocus())
    if (QInputMethod* method = QGuiApplication::inputMethod()) method->update(Qt::ImEnabled | Qt::ImQueryInput);
  // Only the foreground layer is painted anew; the document layer is cached.
  update();
}

void EditorCanvas::transformChanged() {
  const CameraTransform& transform = holders_.transform.state();
  const std::optional<QDateTime> started =
      transform.friction ? std::optional(transform.friction->lastUpdate) : std::nullopt;
  // The start time identifies a slide. A change that keeps the same friction only repaints; a new
  // time starts another slide, and friction that has gone compares as nullopt and ends the running
  // one.
  if (started != slideStarted_) {
    slideStarted_ = started;
    handleSlideAnimation(transform);
  }
  update();
}

void EditorCanvas::bindActions() {
  // The list is a copy, so removing from the widget inside the loop is fine. It holds whatever
  // actions the widget has, including ones added from elsewhere, and those are deleted as well.
  // Deletion is deferred because an action's own handler may change the tool and lead back here
  // while that action is still emitting its signal.
  for (QAction* action : actions()) {
    removeAction(action);
    action->deleteLater();
  }
  HandlerHost* handlerHost = host_.handlerHost();
  const HandlerPtr handler = input_->viewportHandler();
  if (!handler || !handlerHost) return;
  for (auto& [intent, run] : handler->getActions(*handlerHost)) {
    // The window's shortcuts hold these keys and hand them to runHandlerAction.
    if (intent == HandlerIntent::pasteText || intent == HandlerIntent::selectAllText) continue;
    auto* action = new QAction(this);
    // The two skipped intents are listed again so that the switch needs no default, and a compiler
    // can warn about an intent without a case.
    switch (intent) {
      case HandlerIntent::pasteText:
      case HandlerIntent::selectAllText: break;
      case HandlerIntent::copySelection: action->setShortcut(QKeySequence::Copy); break;
      case HandlerIntent::cutSelection: action->setShortcut(QKeySequence::Cut); break;
      case HandlerIntent::deleteSelection:
        action->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
        break;
    }
    // The shortcuts work only while the canvas or a child of it has the focus, so Backspace in a
    // text field elsewhere does not delete the selection.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The function is copied into the connection, which then does not depend on the loop's map
    // entry.
    connect(action, &QAction::triggered, this, [run = run] { guard(QStringLiteral("canvas action"), run); });
    addAction(action);
  }
}

// Looks the intent up in the current handler's actions at the time of the call, not among the
// QActions made by bindActions. False means that there is no handler, no host or no such intent,
// so the caller can treat the key otherwise; true tells only that the action was run.
bool EditorCanvas::runHandlerAction(HandlerIntent intent) {
  HandlerHost* handlerHost = host_.handlerHost();
  const HandlerPtr handler = input_->viewportHandler();
  if (!handler || !handlerHost) return false;
  HandlerActions actions = handler->getActions(*handlerHost);
  const auto found = actions.find(intent);
  if (found == actions.end()) return false;
  guard(QStringLiteral("canvas action"), found->second);
  return true;
}

// Bakes -------------------------------------------------------------------------------

void EditorCanvas::checkViewportSize() {
  const CameraViewport& viewport = holders_.renderer.viewport();
  // The baked size counts as current while both sides differ by less than two logical pixels,
  // which lets rounding pass. For a bake of 800 by 600, a canvas of 801 by 599 is left alone and
  // one of 802 by 600 is baked anew.
  const QSizeF made = viewport.viewportSize.value_or(viewport.toRealSize());
  const QSizeF now = size();
  if (std::abs(made.width() - now.width()) < 2 && std::abs(made.height() - now.height()) < 2) return;
  // A show is baked anew too: it goes full screen after it starts.
  if (!asLoaded(host_.documentState())) return;
  scheduleInitialBake();
}

void EditorCanvas::scheduleInitialBake() {
  // The flag stays set from the request until the bake has ended, so a burst of resize events
  // leads to one bake. The size is read when the bake starts, not when it was asked for.
  if (bakeScheduled_) return;
  bakeScheduled_ = true;
  // After the next frame, so the layout has settled on its size.
  QTimer::singleShot(0, this, [this] { detach(runInitialBake(scope_.token()), QStringLiteral("initial bake")); });
}

QCoro::Task<> EditorCanvas::runInitialBake(LifetimeToken alive) {
  // Clears the flag on every way out of the coroutine, exceptions included. The flag is a member
  // of the canvas, so the pointer is followed only while the canvas is alive.
  struct Clear {
    LifetimeToken alive;
    bool* flag;
    ~Clear() {
      if (alive.isAlive()) *flag = false;
    }
  } clear{alive, &bakeScheduled_};
  co_await guarded(alive, host_.bake(QSizeF(size()), devicePixelRatioF()));
}

void EditorCanvas::delayBake() { host_.delayedBake(QSizeF(size()), devicePixelRatioF()); }

void EditorCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  documentKey_.reset();
  checkViewportSize();
}

// Slide -----------------------------------------------------------------------------------

QPointF EditorCanvas::slideOffset() const {
  if (slide_->state() != QAbstractAnimation::Running) return {};
  // What is left of the slide shrinks to zero as the progress reaches 1. The easing is fast at
  // first: from an offset of 80, half the time gives a progress of 0.875 and leaves 10. Outside a
  // running animation the answer is zero, so the committed transform is shown as it is.
  return slideOffsetFrom_ * (1 - slide_->currentValue().toDouble());
}

double EditorCanvas::slideSize() const {
  if (slide_->state() != QAbstractAnimation::Running) return 0;
  return slideSizeFrom_ * (1 - slide_->currentValue().toDouble());
}

void EditorCanvas::clearSlideAnimation() {
  // A new token makes the finish handler of an earlier slide skip its bake.
  ++slideToken_;
  slide_->stop();
  slideOffsetFrom_ = {};
  slideSizeFrom_ = 0;
}

void EditorCanvas::handleSlideAnimation(const CameraTransform& transform) {
  if (!transform.friction) {
    clearSlideAnimation();
    return;
  }
  const FrictionState& friction = *transform.friction;
  const int token = ++slideToken_;
  // A slide that starts while another runs continues from what is shown:
  // the new slide's start lies that much further back.
  const QPointF shownOffset = slideOffset();
  const double shownSize = slideSize();
  // These values have to be read before stop(), because slideOffset and slideSize give zero once
  // the animation is not running.
  const bool running = slide_->state() == QAbstractAnimation::Running;
  const int remaining = running ? int(std::lround(double(slide_->duration() - slide_->currentTime()))) : 0;
  const int next = int(std::lround(friction.duration * 1000));
  slide_->stop();
  disconnect(slide_, &QAbstractAnimation::finished, this, nullptr);
  if (remaining + next <= 0) {
    clearSlideAnimation();
    return;
  }
  slideOffsetFrom_ = friction.beginOffset + shownOffset;
  slideSizeFrom_ = friction.beginSize + shownSize;
  // The time left of the old slide is added to the new one's. A slide with 200 ms to go, followed
  // by one of 0.5 s, runs for 700 ms in all.
  slide_->setDuration(remaining + next);
  // Connected for each slide so that the handler knows its own token; the connection of the slide
  // before was removed above, so one end does not bake twice.
  connect(slide_, &QAbstractAnimation::finished, this, [this, token] {
    if (token == slideToken_) delayBake();
    update();
  });
  slide_->start();
}

// The camera as it appears on screen at this moment, with the rest of the slide taken into
// account. Painting, settling and the input method's queries share it, so they agree while a slide
// runs.
CameraTransform EditorCanvas::visibleTransform() const {
  return holders_.transform.state().withFrictionless(slideOffset(), slideSize());
}

void EditorCanvas::settleSlide() {
  if (!holders_.transform.state().friction) return;
  // Taken before the teleport: the shown position has to be worked out while the animation still
  // runs, and then becomes the committed one.
  const CameraTransform shown = visibleTransform();
  holders_.transform.teleport(shown.position, shown.size, shown.rotation);
}

// Painting --------------------------------------------------------------------------------

void EditorCanvas::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  const DocumentStatePtr state = host_.documentState();
  const DocumentLoaded* loaded = asLoaded(state);
  // Without a document the window colour is painted by hand, since Qt erases nothing under an
  // opaque widget.
  if (!loaded) {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    return;
  }
  const bool presenting = asPresenting(state) != nullptr;
  const CameraTransform transform = visibleTransform();
  const ColorScheme colors = colorsOf(*this);
  const qreal ratio = devicePixelRatioF();

  // The document layer is rendered again when any part of this key differs. During a slide the
  // visible transform changes with the progress, so the layer follows it; a change of tool leaves
  // the key equal and reuses the image.
  const LayerKey key{holders_.renderer.state().cameraViewport.get(), state.get(), repaints_, transform, size(), ratio};
  if (!documentKey_ || !(*documentKey_ == key)) {
    // Opaque, the view painter's white under everything: it goes to the
    // screen as a copy, not blended, and only a new one is filled first.
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    // The image is measured in device pixels and rounded up, so no strip at the right or bottom is
    // left out: a width of 801 at a ratio of 1.25 is 1001.25 and becomes 1002.
    if (documentLayer_.size() != pixels) {
      documentLayer_ = QImage(pixels, QImage::Format_RGB32);
      documentLayer_.fill(Qt::white);
    }
    documentLayer_.setDevicePixelRatio(ratio);
    QPainter layer(&documentLayer_);
    layer.setRenderHint(QPainter::Antialiasing);
    ViewPainter view;
    view.page = loaded->page();
    // A show gets the plain page: neither the current area nor the editor's hidden layers are
    // handed to the painter.
    if (!presenting) {
      view.currentArea = host_.currentArea();
      if (const auto editing = asEditing(state)) view.invisibleLayers = editing->invisibleLayers();
    }
    view.cameraViewport = holders_.renderer.state().cameraViewport;
    view.transform = transform;
    view.colorScheme = colors;
    view.paint(layer, QSizeF(size()));
    documentKey_ = key;
  }
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(0, 0), documentLayer_);
  // Blending comes back before the foreground is drawn, or its transparent parts would replace the
  // document beneath.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  const ToolRuntimeState& tools = holders_.tools.state();
  auto foregrounds = std::make_shared<const Renderers>(tools.getAllForegrounds());
  const std::optional<QRectF> selection = selectionBounds(tools.selection);
  if (foregrounds->empty() && !selection) return;
  painter.setRenderHint(QPainter::Antialiasing);
  ForegroundPainter foreground;
  foreground.selection = selection;
  foreground.colorScheme = colors;
  foreground.renderers = std::move(foregrounds);
  foreground.transform = transform;
  foreground.navigatorPosition = host_.settings().navigatorPosition() == NavigatorPosition::left
                                     ? ForegroundPainter::NavigatorPosition::left
                                     : ForegroundPainter::NavigatorPosition::right;
  foreground.paint(painter, QSizeF(size()));
}

// Pointer input -----------------------------------------------------------------------------

void EditorCanvas::deliver(const QPointerEvent& event) {
  // One Qt event can carry several points, such as two fingers on a screen; each is handed over on
  // its own by its phase.
  for (const PointerInput& input : pointerInputsOf(event)) {
    switch (input.phase) {
      case PointerPhase::down: input_->handlePointerDown(input); break;
      case PointerPhase::move: input_->handlePointerMove(input); break;
      case PointerPhase::up: input_->handlePointerUp(input); break;
    }
  }
}

void EditorCanvas::hover(const QPointerEvent& event) {
  // An event without points has no position to report, and first() needs a non-empty list.
  if (event.points().isEmpty()) return;
  const QEventPoint& point = event.points().first();
  PointerEvent hovered;
  hovered.pointer = point.id();
  hovered.localPosition = point.position();
  hovered.kind = pointerDeviceKindOf(event.pointingDevice());
  input_->handleHover(hovered);
}

// The mouse is one pointer: a button pressed or released while another is
// held changes its buttons, it neither lands again nor lifts.
void EditorCanvas::deliverButtonChange(const QMouseEvent& event) {
  // The copy is a move with no button of its own and with the buttons held now, so it counts as
  // the same pointer going on. The timestamp is carried over because a newly built event does not
  // have the original's.
  QMouseEvent move(QEvent::MouseMove, event.position(), event.scenePosition(), event.globalPosition(), Qt::NoButton,
                   event.buttons(), event.modifiers(), event.pointingDevice());
  move.setTimestamp(event.timestamp());
  deliver(move);
}

void EditorCanvas::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (arrivesAsOwnEvents(event->pointingDevice())) return;
  // The buttons of a press include the one just pressed. If left is held and right goes down,
  // taking right away leaves left, so this is a change and not a new landing.
  if (event->buttons() & ~event->button()) {
    deliverButtonChange(*event);
    return;
  }
  deliver(*event);
}

// Qt turns a quick second press into a double click; the shortcut manager
// counts repeated presses itself, so it is a press like any other.
void EditorCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(), event->globalPosition(),
                    event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
  press.setTimestamp(event->timestamp());
  mousePressEvent(&press);
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (arrivesAsOwnEvents(event->pointingDevice())) return;
  if (event->buttons() == Qt::NoButton) {
    hover(*event);
  } else {
    deliver(*event);
  }
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (arrivesAsOwnEvents(event->pointingDevice())) return;
  // The buttons of a release no longer include the one let go. Anything left means that the
  // pointer is still down; only the last release lifts it.
  if (event->buttons() != Qt::NoButton) {
    deliverButtonChange(*event);
    return;
  }
  deliver(*event);
}

void EditorCanvas::tabletEvent(QTabletEvent* event) {
  // Accepted, so Qt sends no mouse copy of it.
  event->accept();
  // A pen in the air moves without buttons and hovers. The type is tested too, because a release
  // also arrives with no buttons and still has to be delivered as a lift.
  if (event->type() == QEvent::TabletMove && event->buttons() == Qt::NoButton) {
    hover(*event);
    return;
  }
  deliver(*event);
}

bool EditorCanvas::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto& touch = static_cast<QTouchEvent&>(*event);
      for (const QEventPoint& point : touch.points()) {
        if (point.state() == QEventPoint::State::Pressed) touchPointers_.insert(point.id());
        if (point.state() == QEventPoint::State::Released) touchPointers_.remove(point.id());
      }
      deliver(touch);
      event->accept();
      return true;
    }
    case QEvent::TouchCancel: {
      // The fingers remembered since their press are joined with those the event names, so one
      // that the event leaves out is cancelled too. The set removes duplicates, and it is copied
      // first so that the member is empty before the coordinator is called.
      QSet<int> cancelled = touchPointers_;
      for (const QEventPoint& point : static_cast<QTouchEvent&>(*event).points()) cancelled.insert(point.id());
      touchPointers_.clear();
      for (int pointer : cancelled) {
        PointerInput cancel;
        cancel.event.pointer = pointer;
        cancel.event.kind = PointerDeviceKind::touch;
        input_->handlePointerCancel(cancel);
      }
      event->accept();
      return true;
    }
    case QEvent::NativeGesture:
      trackpadGesture(static_cast<QNativeGestureEvent&>(*event));
      event->accept();
      return true;
    // Keys let go while another window is active are not reported here, and would otherwise seem
    // held on return.
    case QEvent::WindowDeactivate: keys_->clear(); break;
    case QEvent::ShortcutOverride:
      // The keys a label edits with come here before any window shortcut.
      if (TextInputClient* client = textInput(); client && isTextEditingKey(static_cast<QKeyEvent&>(*event))) {
        event->accept();
        return true;
      }
      break;
    default: break;
  }
  return QWidget::event(event);
}

// A touchpad pinch is always the camera's: it becomes one two-pointer scale
// gesture about the pointer, as fingers on a screen would make.
void EditorCanvas::trackpadGesture(const QNativeGestureEvent& event) {
  const QPointF at = event.position();
  // Scale and rotation are totals since the gesture began, while the focal delta covers only the
  // step since the last update. Two zoom events of 0.1 give a scale of 1.1 and then 1.21.
  const auto update = [&] {
    ScaleUpdateDetails details;
    details.localFocalPoint = at;
    details.scale = trackpadScale_;
    details.rotation = trackpadRotation_;
    details.pointerCount = 2;
    details.focalPointDelta = at - trackpadFocal_;
    trackpadFocal_ = at;
    input_->handleScaleUpdate(details);
  };
  switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
      // A gesture that begins while one is open closes the old one first, so starts and ends stay
      // paired. Later zoom, rotate and end events without a begin are ignored.
      if (trackpadActive_) input_->handleScaleEnd(ScaleEndDetails{});
      trackpadActive_ = true;
      trackpadScale_ = 1;
      trackpadRotation_ = 0;
      trackpadFocal_ = at;
      input_->beginTrackpadGesture();
      input_->handleScaleStart(ScaleStartDetails{at, 2});
      break;
    case Qt::ZoomNativeGesture:
      if (!trackpadActive_) break;
      // Qt reports the change of scale since the last event.
      trackpadScale_ *= std::max(1 + event.value(), 0.01);
      update();
      break;
    case Qt::RotateNativeGesture:
      if (!trackpadActive_) break;
      // Degrees since the last event.
      trackpadRotation_ += event.value() * std::numbers::pi / 180;
      update();
      break;
    case Qt::EndNativeGesture:
      if (!trackpadActive_) break;
      trackpadActive_ = false;
      input_->handleScaleEnd(ScaleEndDetails{});
      break;
    default: break;
  }
}

// Pixel deltas are used as they come when the device gives them, otherwise wheel notches are
// converted. One notch down has an angle delta of -120 and becomes a scroll of +50; a half notch
// becomes 25.
void EditorCanvas::wheelEvent(QWheelEvent* event) {
  event->accept();
  ScrollInput scroll;
  scroll.localPosition = event->position();
  // Qt's deltas point where the content should go; ours where the view goes.
  scroll.delta = !event->pixelDelta().isNull() ? -QPointF(event->pixelDelta())
                                               : -QPointF(event->angleDelta()) / 120.0 * kPixelsPerNotch;
  scroll.shift = event->modifiers().testFlag(Qt::ShiftModifier);
  scroll.control = event->modifiers().testFlag(Qt::ControlModifier);
  input_->handleScroll(scroll);
}

// Lifecycle and context menu ------------------------------------------------------------

void EditorCanvas::leaveForeground() {
  // Outside editing, in a show for example, losing the foreground neither resets the input nor
  // saves.
  if (!asEditing(host_.documentState())) return;
  input_->reset();
  detach(holders_.tools.resetInput(host_.toolController()), QStringLiteral("reset input"));
  holders_.input.resetInputState();
  host_.save();
}

void EditorCanvas::openContextMenu() {
  if (!asLoaded(host_.documentState())) return;
  const HandlerPtr handler = input_->viewportHandler();
  const auto context = input_->createEventContext();
  if (!handler || !context) return;
  // With no pointer position known yet, the menu is placed at the middle of the canvas: (400, 300)
  // for 800 by 600.
  const QPointF position = holders_.input.state().lastPosition().value_or(QPointF(width() / 2.0, height() / 2.0));
  handler->onContextMenu(position, *context);
}

void EditorCanvas::showContextMenu(QPointF localPosition, ContextMenuEntries entries) {
  openCanvasContextMenu(this, localPosition, std::move(entries));
}

// Drops -----------------------------------------------------------------------------------

bool EditorCanvas::acceptsDrops() const {
  // Not while loading, failed, presenting or without editing rights.
  return asEditing(host_.documentState()) && host_.isEditable();
}

QCoro::Task<> EditorCanvas::importDrop(SystemDropDetails details, LifetimeToken alive) {
  // Checked again on arrival, because the target's enabled state dates from the last document
  // change and the editing rights may differ by now.
  if (!acceptsDrops()) co_return;
  // Converted before the first suspension, so the content lands where it was dropped even if the
  // camera moves while it is being read.
  const QPointF position = holders_.transform.state().localToGlobal(details.localPosition);
  QStringList errors;
  try {
    auto reading = guarded(alive, readContents(std::move(details)));
    SystemDropReadResult read = co_await reading;
    errors = read.errors;
    // Reading can fail in part. Of three files with one unreadable, the other two are still
    // imported, and the read error is reported afterwards.
    if (!read.contents.empty()) {
      DroppedContent content{std::move(read.contents)};
      auto importing = guarded(alive, host_.importDroppedContent(std::move(content), position));
      errors += co_await importing;
    }
  } catch (const OwnerGone&) {
    // The canvas went while the drop was read: nobody to tell.
    co_return;
  } catch (const std::exception& error) {
    // The error text is local to the coroutine, but reporting it uses the canvas and its host, so
    // the canvas has to be alive still.
    if (!alive.isAlive()) co_return;
    errors << QString::fromUtf8(error.what());
  }
  // What could be imported is in; the first failure is told.
  if (!errors.isEmpty()) reportDropError(errors.first());
}

void EditorCanvas::reportDropError(const QString& error) {
  // The log gets the error's own text; the user sees a general message in the installed language.
  Logger::instance().error(QStringLiteral("Could not import dropped content: %1").arg(error));
  host_.showMessage(AppLocalizations::of(this).errorWhileImportingContent());
}

// Text input ------------------------------------------------------------------------------

TextInputClient* EditorCanvas::textInput() const {
  // Qt can ask for input method data before the coordinator exists, so input_ is tested as well.
  // Null means that no label is being edited, and the callers then fall back to QWidget's
  // handling.
  const HandlerPtr handler = input_ ? input_->viewportHandler() : nullptr;
  if (!handler || !handler->isEditingText()) return nullptr;
  return handler->textInputClient();
}

void EditorCanvas::keyPressEvent(QKeyEvent* event) {
  TextInputClient* client = textInput();
  if (!client) {
    QWidget::keyPressEvent(event);
    return;
  }
  bool taken = false;
  guard(QStringLiteral("label typing"), [&] { taken = deliverKey(*client, *event); });
  // A key the label does not use goes on to QWidget, which by default leaves it to the parent.
  if (!taken) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  // The text or cursor may have moved, so the input method is told to query again and can keep its
  // candidate window beside the cursor.
  if (QInputMethod* method = QGuiApplication::inputMethod()) method->update(Qt::ImQueryInput);
}

void EditorCanvas::inputMethodEvent(QInputMethodEvent* event) {
  TextInputClient* client = textInput();
  if (!client) {
    QWidget::inputMethodEvent(event);
    return;
  }
  guard(QStringLiteral("label composition"), [&] { deliverInputMethod(*client, *event); });
  event->accept();
  if (QInputMethod* method = QGuiApplication::inputMethod()) method->update(Qt::ImQueryInput);
}

QVariant EditorCanvas::inputMethodQuery(Qt::InputMethodQuery query) const {
  const TextInputClient* client = textInput();
  // Answering false for ImEnabled keeps the input method from composing while no label is edited,
  // so plain keys arrive as key presses.
  if (!client) return query == Qt::ImEnabled ? QVariant(false) : QWidget::inputMethodQuery(query);
  // Uses the visible transform, so reported positions match the label as it is drawn during a
  // slide. Queries without an answer of their own fall back to QWidget.
  const QVariant answer = queryInputMethod(*client, query, visibleTransform());
  return answer.isValid() ? answer : QWidget::inputMethodQuery(query);
}

}  // namespace quillet
