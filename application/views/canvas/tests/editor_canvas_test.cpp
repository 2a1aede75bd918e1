/*
 * Feeds synthetic Qt mouse, pen, touch, wheel, key and drop events to a canvas widget and checks
 * what leaves it: recorded tool handler calls, camera moves, bake requests, saves, drops and
 * messages. The tests share the fixture's state: input goes to the canvas, `calls` collects what
 * the active handler heard, and `transform`, `input` and `toolCubit` show the state left behind.
 * Event timestamps are given by hand, and `advance()` lets pending waits run out, so a test must
 * advance past a wait before it reads the result. Installation gates and pending drops hold
 * asynchronous work open so that something else can happen in the middle.
 */
#include <application/handlers/presentation_handler.h>
#include <application/views/canvas/tests/canvas_fixture.h>

#include <application/handlers/ruler_handler.h>
#include <application/handlers/select_handler.h>
#include <async_state/async/detach.h>

#include <quillet_api/models/element/pad_element.h>

#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/plugin/qt_sysapi_plugin.h>

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace quillet::test_support {
namespace {

constexpr auto press = QEvent::MouseButtonPress;
constexpr auto release = QEvent::MouseButtonRelease;
constexpr auto move = QEvent::MouseMove;

// Keeps the recorded order but leaves out hover, tap and other gesture calls, so a test can count
// the steps of a pointer without depending on which gestures were also recognised.
std::vector<HandlerCall> pointerCalls(const std::vector<HandlerCall>& calls) {
  std::vector<HandlerCall> out;
  for (const HandlerCall& call : calls)
    if (call.what == "down" || call.what == "move" || call.what == "up") out.push_back(call);
  return out;
}

TEST_F(CanvasTest, PenStrokeReachesTheHandlerWithPressureInCanvasPoints) {
  tablet(QEvent::TabletPress, {10, 20}, 0.3, Qt::LeftButton, 1000);
  tablet(QEvent::TabletMove, {30, 40}, 0.6, Qt::LeftButton, 1010);
  // The lift carries neither pressure nor a button, yet it must still arrive as "up" and remove
  // the pointer.
  tablet(QEvent::TabletRelease, {30, 40}, 0, Qt::NoButton, 1020);
  const auto strokes = pointerCalls(calls);
  ASSERT_EQ(strokes.size(), 3u);
  EXPECT_EQ(strokes[0].what, "down");
  EXPECT_EQ(strokes[0].event.kind, PointerDeviceKind::stylus);
  EXPECT_EQ(strokes[0].event.localPosition, QPointF(10, 20));
  EXPECT_NEAR(strokes[0].event.pressure, 0.3, 1e-6);
  EXPECT_EQ(strokes[1].what, "move");
  EXPECT_NEAR(strokes[1].event.pressure, 0.6, 1e-6);
  EXPECT_EQ(strokes[2].what, "up");
  // That a pen was seen outlasts the stroke, whereas the table of pointers holds only those that
  // are down, so it is empty after the lift.
  EXPECT_TRUE(input.state().penDetected());
  EXPECT_TRUE(input.state().pointers().empty());
  // A pen hovering over the canvas is no stroke.
  calls.clear();
  tablet(QEvent::TabletMove, {50, 50}, 0, Qt::NoButton, 1100);
  ASSERT_EQ(callNames(), std::vector<QString>{"hover"});
  EXPECT_EQ(input.state().lastPosition(), QPointF(50, 50));
}

TEST_F(CanvasTest, FirstBarrelButtonPressReachesTheConfiguredToolBarTool) {
  // By default the first barrel button reaches the tool at index 2.
  tablet(QEvent::TabletPress, {10, 20}, 0.5, Qt::LeftButton | Qt::RightButton, 1000);
  // The tool change is asynchronous and the press waits for it; only after this pause has the
  // "down" been delivered, and then to the tool "p2" instead of the active one.
  advance(50);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().what, "down");
  EXPECT_EQ(calls.front().tool, "p2");
  EXPECT_EQ(calls.front().event.buttons, pointer_buttons::primary | pointer_buttons::secondary);
  ASSERT_TRUE(toolCubit.state().temporaryHandler);
}

// With a double-click shortcut set, a click is held back until it is clear what it belongs to. The
// two clicks here lie 150 ms and about 2 points apart, so they form a double click and the handler
// hears nothing of them. A lone click is handed over late but whole: down, up and tap.
TEST_F(CanvasTest, DoubleClickRunsItsShortcutAndASingleClickReachesTheHandlerAfterTheWait) {
  useSettings([](const QuilletSettings& s) {
    return s.withInputConfiguration(InputConfiguration().withDoubleLeftMouseShortcut(QStringLiteral("undo")));
  });
  click({50, 50}, 1000);
  click({52, 51}, 1150);
  EXPECT_TRUE(intents.empty()) << "a triple click may still follow";
  advance(1000);
  EXPECT_EQ(intents, std::vector<QString>{"UndoIntent"});
  EXPECT_TRUE(calls.empty()) << "a tap of the shortcut reached the handler";

  click({80, 80}, 5000);
  EXPECT_TRUE(calls.empty());
  // Ten milliseconds beyond the wait make sure that it has ended. Before that point the click
  // might still have become a double click, which is why `calls` was empty.
  advance(PointerShortcutManager::firstTapWait.count() + 10);
  EXPECT_EQ(callNames(), (std::vector<QString>{"down", "up", "tap"}));
  EXPECT_EQ(intents.size(), 1u);
}

// The clicks are two seconds apart so that they cannot merge into a double click. The last press
// is held past the long-press delay, so its release ends the long press and gives no tap.
TEST_F(CanvasTest, TapsLongPressesAndRightClicksReachTheirHandlerCalls) {
  click({40, 40}, 1000);
  click({60, 60}, 3000, Qt::RightButton);
  mouse(press, {70, 70}, Qt::LeftButton, Qt::LeftButton, 5000);
  advance(GestureRecognizer::longPressDelay.count() + 10);
  mouse(release, {70, 70}, Qt::LeftButton, Qt::NoButton, 5600);
  std::vector<QString> gestures;
  // Moves are not filtered out here, so a stray "move" from a pointer that never moved would fail
  // the comparison.
  for (const HandlerCall& call : calls)
    if (call.what != "down" && call.what != "up") gestures.push_back(call.what);
  EXPECT_EQ(gestures, (std::vector<QString>{"tap", "secondaryTap", "longPressDown", "longPressEnd"}));
}

TEST_F(CanvasTest, DuringAPresentationATapReachesTheShowAndNotTheTool) {
  auto show = std::make_shared<PresentationStateHandler>(AnimationTrack({.name = "Talk", .duration = 10}));
  // The document state and the host must hold the same presentation object, since the show is
  // later stopped through that host. The tap starts the show instead of drawing, so the handler's
  // list stays empty.
  documentState_ = std::make_shared<const DocumentPresentationState>(state, show->track(), show, false);
  host.presenting = documentState_;
  click({40, 40}, 1000);
  advance(PointerShortcutManager::firstTapWait.count() + 10);
  EXPECT_EQ(show->runningState(), PresentationRunningState::running);
  EXPECT_EQ(callNames(), std::vector<QString>{});
  show->stop(host);
}

// Qt sends a press and a release for each button, but the handler sees one pointer that is down as
// long as any button is held. The buttons go from none to left (down), to left and right (move),
// back to left (move) and to none (up).
TEST_F(CanvasTest, AnotherMouseButtonWhileOneIsHeldChangesTheButtonsOfTheSamePointer) {
  mouse(press, {10, 10}, Qt::LeftButton, Qt::LeftButton, 1000);
  mouse(press, {10, 10}, Qt::RightButton, Qt::LeftButton | Qt::RightButton, 1010);
  mouse(release, {10, 10}, Qt::RightButton, Qt::LeftButton, 1020);
  EXPECT_EQ(input.state().pointers().size(), 1u);
  mouse(release, {10, 10}, Qt::LeftButton, Qt::NoButton, 1030);
  const auto seen = pointerCalls(calls);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].what, "down");
  EXPECT_EQ(seen[1].what, "move");
  EXPECT_EQ(seen[1].event.buttons, pointer_buttons::primary | pointer_buttons::secondary);
  EXPECT_EQ(seen[2].what, "move");
  EXPECT_EQ(seen[3].what, "up");
  EXPECT_TRUE(input.state().pointers().empty());
}

TEST_F(CanvasTest, AHandlerThatThrowsEndsOnlyItsOwnStep) {
  // The cast to a reference throws if the active handler is of another type, so a wrong setup
  // cannot pass unnoticed.
  dynamic_cast<RecordingHandler&>(*toolCubit.state().handler).failDowns = 1;
  mouse(press, {10, 10}, Qt::LeftButton, Qt::LeftButton, 1000);
  mouse(release, {10, 10}, Qt::LeftButton, Qt::NoButton, 1010);
  // The failing "down" is recorded as well, and the later steps still run: an exception must not
  // stall the input behind it or leave the pointer down. It ends up in the log as a single
  // problem.
  EXPECT_EQ(callNames(), (std::vector<QString>{"down", "up", "tap"}));
  ASSERT_EQ(log.problems().size(), 1u);
  EXPECT_TRUE(log.problems()[0].detail.contains("broken handler")) << log.problems()[0].detail.toStdString();
  log.lines.clear();
}

// One row of the wheel table. `pan` is compared only when `zooms` is false, because a zoom about
// the pointer moves the camera position too.
struct WheelCase {
  const char* name;
  Qt::KeyboardModifiers modifiers;
  QPointF pan;  // camera movement, in document units
  bool zooms;
};

TEST_F(CanvasTest, WheelPansAndZooms) {
  const std::vector<WheelCase> cases{
      {"plain wheel pans vertically", Qt::NoModifier, {0, 50}, false},
      {"shift pans horizontally", Qt::ShiftModifier, {50, 0}, false},
      {"control zooms", Qt::ControlModifier, {0, 0}, true},
      {"shift wins over control", Qt::ShiftModifier | Qt::ControlModifier, {50, 0}, false},
  };
  const QPointF pointer(120, 90);
  for (const WheelCase& c : cases) {
    // Each case starts from the same camera, so movements do not add up, and at size 1 one canvas
    // point equals one document unit.
    transform.teleport({0, 0}, 1.0, 0.0);
    const QPointF under = transform.state().localToGlobal(pointer);
    // One notch towards the user.
    QWheelEvent wheel(pointer, canvas->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton, c.modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    const CameraTransform& after = transform.state();
    if (c.zooms) {
      EXPECT_LT(after.size, 1.0) << c.name;
      // The document point under the pointer before the zoom must map back to the same canvas
      // point afterwards; this is what zooming about the pointer means.
      const QPointF stays = after.globalToLocal(under);
      EXPECT_NEAR(stays.x(), pointer.x(), 1e-6) << c.name;
      EXPECT_NEAR(stays.y(), pointer.y(), 1e-6) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(after.size, 1.0) << c.name;
      EXPECT_NEAR(after.position.x(), c.pan.x(), 1e-6) << c.name;
      EXPECT_NEAR(after.position.y(), c.pan.y(), 1e-6) << c.name;
    }
  }
  // Every wheel event asks for exactly one delayed bake, whether it panned or zoomed; placing the
  // camera with `teleport` adds none to the count.
  EXPECT_EQ(delayedBakes, int(cases.size()));

  // A fast spin of the wheel zooms out a lot, but never through zero.
  transform.teleport({0, 0}, 1.0, 0.0);
  // This is ten notches in a single event, since Qt reports 120 per notch. A step that shrank
  // linearly with the angle could reach zero or turn negative here.
  QWheelEvent spin(pointer, canvas->mapToGlobal(pointer), QPoint(), QPoint(0, -1200), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &spin);
  EXPECT_GT(transform.state().size, 0.0);
  EXPECT_LT(transform.state().size, 1.0);
}

TEST_F(CanvasTest, WithoutAnEditedDocumentScrollingDoesNothingAndDropsAreRefused) {
  documentState_ = std::make_shared<DocumentLoadFailure>(nullptr, nullptr, QStringLiteral("broken"));
  QWheelEvent wheel({10, 10}, canvas->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // The wheel is sent before `documentChanged()`, so scrolling has to look at the current document
  // state at the time of the event.
  QApplication::sendEvent(canvas, &wheel);
  EXPECT_EQ(transform.state().position, QPointF(0, 0));
  canvas->documentChanged();
  // No drop target listens: the system services' drop event reaches nobody.
  EXPECT_FALSE(PlatformMessenger::instance().hasHandler(sysapi::kDropChannel, ChannelSide::application));
  dropOnCanvas({10, 10}, {QVariantMap{{"contents", QVariantList{QVariantMap{{"type", "text/plain"},
                                                                                 {"data", QByteArray("hi")}}}}}});
  // Gives a drop that was wrongly accepted the chance to come through before the list is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(drops.empty());
}

TEST_F(CanvasTest, PinchZoomsAboutTheFingersInCanvasPoints) {
  std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  const QPointF focal(150, 100);
  const QPointF under = transform.state().localToGlobal(focal);
  // Each of these statements sends one touch event when its temporary object is destroyed, so both
  // fingers change in the same event. Their distance grows from 100 to 150 to 200 points about the
  // fixed middle (150, 100), hence the final size of 200 / 100 = 2.
  QTest::touchEvent(canvas, screen.get()).press(0, QPoint(100, 100)).press(1, QPoint(200, 100));
  QTest::touchEvent(canvas, screen.get()).move(0, QPoint(75, 100)).move(1, QPoint(225, 100));
  QTest::touchEvent(canvas, screen.get()).move(0, QPoint(50, 100)).move(1, QPoint(250, 100));
  QTest::touchEvent(canvas, screen.get()).release(0, QPoint(50, 100)).release(1, QPoint(250, 100));
  EXPECT_NEAR(transform.state().size, 2.0, 1e-6);
  // The document point between the fingers is still between them.
  const QPointF stays = transform.state().globalToLocal(under);
  EXPECT_NEAR(stays.x(), focal.x(), 1e-6);
  EXPECT_NEAR(stays.y(), focal.y(), 1e-6);
  // Both fingers reached the handler before the gesture was the camera's; their moves and lifts did not,
  // and it only hears that the gesture ended.
  EXPECT_EQ(callNames(), (std::vector<QString>{"down", "down", "scaleEnd"}));
}

TEST_F(CanvasTest, ATouchpadPinchIsAlwaysTheCamerasAndZoomsAboutThePointer) {
  // Even a handler that would keep a scale gesture does not get this one.
  dynamic_cast<RecordingHandler&>(*toolCubit.state().handler).keepsScale = true;
  const QPointingDevice pad(QStringLiteral("pad"), 9, QInputDevice::DeviceType::TouchPad,
                            QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
  const QPointF at(150, 100);
  const QPointF under = transform.state().localToGlobal(at);
  // Sends one native gesture event with its position given for the canvas, the window and the
  // screen. A zoom value is a relative increment, so the two steps multiply: 1 × (1 + 0.5) × (1 +
  // 1/3) = 2.
  const auto send = [&](Qt::NativeGestureType type, double value) {
    QNativeGestureEvent event(type, &pad, 2, at, canvas->mapTo(window.get(), at), canvas->mapToGlobal(at), value,
                              QPointF());
    QApplication::sendEvent(canvas, &event);
  };
  send(Qt::BeginNativeGesture, 0);
  send(Qt::ZoomNativeGesture, 0.5);
  send(Qt::ZoomNativeGesture, 1.0 / 3);
  send(Qt::EndNativeGesture, 0);
  EXPECT_NEAR(transform.state().size, 2.0, 1e-9);
  const QPointF stays = transform.state().globalToLocal(under);
  EXPECT_NEAR(stays.x(), at.x(), 1e-6);
  EXPECT_NEAR(stays.y(), at.y(), 1e-6);
  EXPECT_EQ(callNames(), std::vector<QString>{"scaleEnd"});
}

TEST_F(CanvasTest, ACancelledTouchSequenceLeavesNoFingerDown) {
  std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  QTest::touchEvent(canvas, screen.get()).press(0, QPoint(100, 100)).press(1, QPoint(200, 100));
  ASSERT_EQ(input.state().pointers().size(), 2u);
  // Qt may cancel without naming the points.
  QTouchEvent cancel(QEvent::TouchCancel, screen.get());
  // As the event lists no points, the canvas must clear the pointers from its own record. A finger
  // left there would still count as down when the next touch begins.
  QApplication::sendEvent(canvas, &cancel);
  EXPECT_TRUE(input.state().pointers().empty());
  EXPECT_EQ(canvas->input().handlerGesture(), ViewportInputCoordinator::Gesture::undecided);
  // The handler is not told; the gesture that had begun ends.
  EXPECT_EQ(callNames(), (std::vector<QString>{"down", "down", "scaleEnd"}));
}

TEST_F(CanvasTest, ShiftSpaceDragRotatesAboutTheCentreAndIgnoresOtherInput) {
  canvas->setFocus();
  QTest::keyPress(canvas, Qt::Key_Space, Qt::ShiftModifier);
  // This is the middle of the 400 × 300 canvas. The drag goes from the right of it to below it, a
  // quarter turn, as y grows downwards.
  const QPointF centre(200, 150);
  mouse(press, centre + QPointF(100, 0), Qt::LeftButton, Qt::LeftButton, 1000);
  mouse(move, centre + QPointF(0, 100), Qt::LeftButton, Qt::LeftButton, 1010);
  EXPECT_NEAR(transform.state().rotation, std::numbers::pi / 2, 1e-9);
  // Within 4 pixels of the centre nothing turns.
  mouse(move, centre + QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, 1020);
  // Leaving the middle adds nothing either. The previous point was too near the centre to give a
  // usable angle, so the rotation stays at a quarter turn although the pointer has gone on to the
  // left side.
  mouse(move, centre + QPointF(-100, 0), Qt::LeftButton, Qt::LeftButton, 1030);
  EXPECT_NEAR(transform.state().rotation, std::numbers::pi / 2, 1e-9);
  // Read after the moves, so that the difference below counts only the bake asked for by the
  // release.
  const int bakesBefore = delayedBakes;
  mouse(release, centre + QPointF(-100, 0), Qt::LeftButton, Qt::NoButton, 1040);
  EXPECT_EQ(delayedBakes, bakesBefore + 1);
  QTest::keyRelease(canvas, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_TRUE(pointerCalls(calls).empty());
  // The next press is an ordinary one.
  mouse(press, {10, 10}, Qt::LeftButton, Qt::LeftButton, 3000);
  EXPECT_FALSE(canvas->input().isRotating());
  EXPECT_EQ(callNames(), std::vector<QString>{"down"});
}

TEST_F(CanvasTest, LeavingTheForegroundDropsQueuedInputAndSaves) {
  installGate.emplace();
  // The barrel button's tool waits for its installation; the release queues behind it.
  tablet(QEvent::TabletPress, {10, 20}, 0.5, Qt::LeftButton | Qt::RightButton, 1000);
  tablet(QEvent::TabletRelease, {10, 20}, 0, Qt::NoButton, 1010);
  advance(20);
  ASSERT_TRUE(calls.empty()) << "the installation did not wait";
  // The order matters: the canvas leaves the foreground while the press still waits, and only then
  // does the installation finish. The resumed work must find its input dropped, or a stroke would
  // start after the user had gone elsewhere.
  canvas->leaveForeground();
  installGate->complete();
  advance(100);
  EXPECT_TRUE(pointerCalls(calls).empty());
  EXPECT_TRUE(input.state().pointers().empty());
  EXPECT_EQ(saves, 1);
  // The next stroke is handled normally.
  installGate.reset();
  tablet(QEvent::TabletPress, {10, 20}, 0.5, Qt::LeftButton, 2000);
  EXPECT_EQ(callNames(), std::vector<QString>{"down"});
}

// The stroke was begun for the hold tool, so it must go to that tool even though the key is
// already up. The tool then stays until the pointer lifts, as removing it earlier would cut the
// stroke in two.
TEST_F(CanvasTest, AHoldKeyReleasedWhileItsToolInstallsTakesTheToolAwayWithTheLift) {
  useSettings([](const QuilletSettings& s) {
    return s.withInputConfiguration(
        // Stored as settings files hold the key E: its lower-case letter.
        InputConfiguration().withHoldShortcuts(List<HoldShortcut>({HoldShortcut({.keyId = 'e', .mapping = 1})})));
  });
  installGate.emplace();
  canvas->setFocus();
  // Qt's key code for E is that of the capital letter, 0x45, while the setting holds 0x65, so the
  // match relies on the two being brought to one case.
  QTest::keyPress(canvas, Qt::Key_E);
  mouse(press, {20, 20}, Qt::LeftButton, Qt::LeftButton, 1000);
  QTest::keyRelease(canvas, Qt::Key_E);
  installGate->complete();
  advance(50);
  ASSERT_EQ(callNames(), std::vector<QString>{"down"});
  EXPECT_EQ(calls[0].tool, "p1");
  ASSERT_TRUE(toolCubit.state().temporaryHandler);
  mouse(release, {20, 20}, Qt::LeftButton, Qt::NoButton, 1100);
  advance(50);
  EXPECT_FALSE(toolCubit.state().temporaryHandler) << "the hold tool outlived its key";
}

// A component card or an import's position makes a tool for one release:
// the tap of that release is still its own, then the tool goes.
TEST_F(CanvasTest, AToolForOneReleaseGetsThatReleasesTapAndGoesAfterIt) {
  // The change is started without being awaited; the pause after it lets the tool arrive before
  // the click does.
  detach(toolCubit.changeTemporaryHandler(*this, Tool(PenTool({.id = QStringLiteral("once")})), std::nullopt,
                                          TemporaryState::removeAfterRelease),
         QStringLiteral("temporary tool"));
  advance(50);
  ASSERT_TRUE(toolCubit.state().temporaryHandler);
  click({40, 40}, 1000);
  advance(PointerShortcutManager::firstTapWait.count() + 10);
  EXPECT_EQ(callNames(), (std::vector<QString>{"down", "up", "tap"}));
  // The tap is recognised only after the "up", so the tool must not be removed on the release
  // itself, or the tap would go to the tool that follows.
  for (const HandlerCall& call : calls) EXPECT_EQ(call.tool, "once") << call.what.toStdString();
  EXPECT_FALSE(toolCubit.state().temporaryHandler);
}

TEST_F(CanvasTest, APressDuringASlideKeepsTheCameraWhereItIsShown) {
  useSettings([](const QuilletSettings& s) { return s.withFlags(texts({"smoothNavigation"})); });
  // The hand handler leaves the drag to the camera.
  dynamic_cast<RecordingHandler&>(*toolCubit.state().handler).keepsScale = false;
  mouse(press, {100, 100}, Qt::LeftButton, Qt::LeftButton, 1000);
  // Five moves of 40 points, 10 ms apart, are fast enough for the release to start a slide.
  for (int i = 1; i <= 5; ++i) mouse(move, {100.0 + 40 * i, 100}, Qt::LeftButton, Qt::LeftButton, 1000 + 10 * i);
  mouse(release, {300, 100}, Qt::LeftButton, Qt::NoButton, 1060);
  ASSERT_TRUE(transform.state().friction) << "the fling did not slide";
  const QPointF dragged = canvas->visibleTransform().position;
  // During a slide the stored position is already the end of it, and the visible transform is what
  // runs from the dragged position towards that end. The two must therefore differ here.
  const QPointF end = transform.state().position;
  EXPECT_NE(dragged, end);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->visibleTransform().position != dragged; }, 5000));
  // Taken once the slide has visibly moved and directly before the press. The press must end the
  // slide and store this position; keeping the stored end would make the picture jump under the
  // pointer.
  const CameraTransform shown = canvas->visibleTransform();
  mouse(press, {50, 50}, Qt::LeftButton, Qt::LeftButton, 3000);
  EXPECT_FALSE(transform.state().friction);
  EXPECT_NEAR(transform.state().position.x(), shown.position.x(), 1e-9);
  EXPECT_NEAR(transform.state().position.y(), shown.position.y(), 1e-9);
  EXPECT_EQ(canvas->visibleTransform().position, transform.state().position);
}

TEST_F(CanvasTest, WithSmoothNavigationAZoomWithoutAGlideStillBakes) {
  useSettings([](const QuilletSettings& s) { return s.withFlags(texts({"smoothNavigation"})); });
  // No glide follows a wheel step, so none would ask for the bake at its end.
  const int before = delayedBakes;
  // A positive angle with control zooms in, the opposite of the notch used in the wheel table.
  QWheelEvent wheel(QPointF(120, 90), canvas->mapToGlobal(QPointF(120, 90)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  EXPECT_GT(transform.state().size, 1.0);
  EXPECT_EQ(delayedBakes, before + 1);
}

TEST_F(CanvasTest, InputStillWaitingWhenTheCanvasGoesIsDropped) {
  installGate.emplace();
  tablet(QEvent::TabletPress, {10, 20}, 0.5, Qt::LeftButton | Qt::RightButton, 1000);
  tablet(QEvent::TabletRelease, {10, 20}, 0, Qt::NoButton, 1010);
  // Destroys the canvas while its press and release still wait. Completing the gate then resumes
  // that work, which must not touch the widget or call the handler. `canvas` must not be used from
  // here on.
  window.reset();
  installGate->complete();
  advance(100);
  EXPECT_TRUE(pointerCalls(calls).empty());
}

TEST_F(CanvasTest, DroppedFilesAreReadAndReachTheImportAtTheirDocumentPointAndErrorsAreShown) {
  transform.teleport({100, 200}, 2.0);
  dropErrors = {QStringLiteral("unsupported file")};
  QTemporaryDir dir;
  const QString picture = dir.filePath("a.png");
  ASSERT_TRUE(QImage(4, 3, QImage::Format_RGB32).save(picture));
  const QString missing = dir.filePath("gone.xyz");
  // A window plug-in that turns a real Qt drop on the window into the
  // system services' events, as the program has.
  QtSysapiPlugin plugin(window.get());
  QCoro::waitFor(PlatformMessenger::instance().invoke(sysapi::kDropChannel, sysapi::kSetEnabled, true));
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(missing)});
  // The drop is sent to the window, so the canvas point is first converted to window coordinates.
  // The import must get it back as the document point under (40, 60) of the canvas, with the
  // camera moved and scaled.
  const QPoint at = canvas->mapTo(window.get(), QPoint(40, 60));
  // Follows the order of a real drag: the enter event has to be accepted before a drop may follow.
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &drop);
  // Waiting for the message also covers the drop, because the import's errors are shown only after
  // the import has been called.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 5000));
  ASSERT_EQ(drops.size(), 1u);
  const std::vector<DropReadEntry>& entries = drops[0].first.entries;
  ASSERT_EQ(entries.size(), 1u) << "the missing file is an error, not an entry";
  EXPECT_EQ(entries[0].name, "a.png");
  EXPECT_EQ(entries[0].content.type, "image/png");
  EXPECT_EQ(entries[0].path, picture);
  EXPECT_EQ(drops[0].second, transform.state().localToGlobal({40, 60}));
  // One general text is shown, not the import's own wording, although both the missing file and
  // the import gave an error.
  EXPECT_EQ(messages, std::vector<QString>{"An error occurred while importing the file"});
}

TEST_F(CanvasTest, AnImportFinishingAfterTheCanvasWentShowsNothing) {
  // Keeps the import open until the test completes it, so that the window can be destroyed between
  // the call of the import and its result.
  pendingDrop.emplace();
  dropOnCanvas({40, 60}, {QVariantMap{{"contents", QVariantList{QVariantMap{{"type", "text/plain"},
                                                                                 {"data", QByteArray("hello")}}}}}});
  // The import must have been reached before the window goes; otherwise this would test a drop
  // that never arrived instead of a late result.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drops.empty(); }, 5000));
  ASSERT_EQ(drops[0].first.entries.size(), 1u);
  EXPECT_EQ(drops[0].first.entries[0].content, (DropContent{"hello", "text/plain"}));
  window.reset();
  pendingDrop->complete(QStringList{QStringLiteral("too late")});
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages.empty());
}

TEST_F(CanvasTest, AResizeOfTwoPixelsBakesOnceAndOneOfOnePixelDoesNot) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bakes.empty(); }, 5000)) << "the first layout asks for a bake";
  // Records the present size as the baked one, so the resizes below are measured against it and
  // not against the state before the first layout.
  renderer.setViewport(CameraViewport{.viewportSize = QSizeF(canvas->size())});
  bakes.clear();
  canvas->resize(canvas->width() + 1, canvas->height());
  QCoreApplication::processEvents();
  EXPECT_TRUE(bakes.empty());
  // Both calls start from the current width: from 400 it went to 401, goes now to 403 and then to
  // 406 × 303. They happen before the event loop runs again, so they must lead to one bake, with
  // the last size.
  canvas->resize(canvas->width() + 2, canvas->height());
  canvas->resize(canvas->width() + 3, canvas->height() + 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bakes.empty(); }, 5000));
  // Lets a second bake, if one was queued, show itself before they are counted.
  QCoreApplication::processEvents();
  ASSERT_EQ(bakes.size(), 1u);
  EXPECT_EQ(bakes[0], QSizeF(canvas->size()));
}

TEST_F(CanvasTest, SelectedElementsAreFramedAboveTheDocument) {
  const QRectF box(150, 100, 60, 40);
  auto selected = RendererBase::fromInstance(
      PadElement(TextureElement({.id = "box", .firstPosition = box.topLeft(), .secondPosition = box.bottomRight()})));
  // Taken before the selection exists, on the very pixel where the frame's left edge will be. The
  // element is put only into the selection, so the frame alone can change the picture.
  const QColor background = canvas->grab().toImage().pixelColor(box.left(), box.center().y());
  toolCubit.setSelection(Selection::from(selected));
  QCoreApplication::processEvents();
  const QImage shown = canvas->grab().toImage();
  EXPECT_NE(shown.pixelColor(int(box.left()), int(box.center().y())), background) << "no frame on the left edge";
  EXPECT_EQ(shown.pixelColor(int(box.center().x()), int(box.center().y())), background) << "the frame is filled";
}

TEST_F(CanvasTest, ContextMenuOpensAtTheLastPointerPositionElseTheCentre) {
  // No pointer has been seen yet, so this menu falls back to the centre, (200, 150). The hover
  // move below then supplies a last position without any button being pressed.
  canvas->openContextMenu();
  mouse(move, {33, 44}, Qt::NoButton, Qt::NoButton, 1000);
  canvas->openContextMenu();
  std::vector<QPointF> menus;
  for (const HandlerCall& call : calls)
    if (call.what == "contextMenu") menus.push_back(call.position);
  EXPECT_EQ(menus, (std::vector<QPointF>{{200, 150}, {33, 44}}));
}

}  // namespace
}  // namespace quillet::test_support

namespace quillet::test_support {
namespace {

TEST_F(CanvasTest, TheSelectToolDragsAToggledRulerAndTheSecondaryButtonTurnsItAboutItsCentre) {
  auto ruler = std::make_shared<RulerHandler>(RulerTool({.size = 60}));
  // The select tool is active and the ruler is merely toggled on, so drags that start on the ruler
  // have to be passed on to it.
  toolCubit.setActiveTool(std::nullopt, {}, std::make_shared<SelectHandler>(SelectTool()), 0, nullptr);
  toolCubit.setToggleable({}, {{1, ruler}});
  // On the 400 × 300 canvas the ruler is the band y 120 to 180 about (200, 150).
  mouse(QEvent::MouseButtonPress, {300, 150}, Qt::LeftButton, Qt::LeftButton, 1000);
  mouse(QEvent::MouseMove, {310, 130}, Qt::NoButton, Qt::LeftButton, 1010);
  mouse(QEvent::MouseMove, {320, 110}, Qt::NoButton, Qt::LeftButton, 1020);
  mouse(QEvent::MouseButtonRelease, {320, 110}, Qt::LeftButton, Qt::NoButton, 1030);
  advance(1000);
  // The position is an offset from the canvas centre, equal to the whole drag: (320, 110) − (300,
  // 150) = (20, −40).
  EXPECT_EQ(ruler->rulerPosition(), QPointF(20, -40));
  // Its centre is now (220, 110): a secondary drag a quarter turn around it.
  mouse(QEvent::MouseButtonPress, {320, 110}, Qt::RightButton, Qt::RightButton, 3000);
  // Relative to the ruler's centre the pointer goes from (100, 0) through (71, 71) to (0, 100),
  // that is from 0 through 45 to 90 degrees.
  mouse(QEvent::MouseMove, {291, 181}, Qt::NoButton, Qt::RightButton, 3010);
  mouse(QEvent::MouseMove, {220, 210}, Qt::NoButton, Qt::RightButton, 3020);
  mouse(QEvent::MouseButtonRelease, {220, 210}, Qt::RightButton, Qt::NoButton, 3030);
  advance(1000);
  EXPECT_NEAR(ruler->rotation(), 90, 1e-6);
  EXPECT_EQ(ruler->rulerPosition(), QPointF(20, -40)) << "turning leaves it where it is";
}

}  // namespace
}  // namespace quillet::test_support
