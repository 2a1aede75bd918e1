/*
 * Feeds hand-made pointer events into a GestureRecognizer and checks which gestures its listener
 * hears, in what order and with which numbers. The fixture turns a phase, position and time into a
 * PointerInput, and the listener flattens its callbacks into one record type, so a test can
 * compare a plain list of names before it looks at details. Two clocks are at work: the event
 * timestamps, which set a fling's velocity, and the manual scheduler, which moves only when a test
 * advances it and so decides when a long press is due.
 */
#include <application/views/input/gesture_recognizer.h>

#include <async_state/time/manual_scheduler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quillet {
namespace {

// Fields that a callback does not fill keep their defaults; scale 1 and rotation 0 stand for no
// change.
struct Heard {
  QString what;
  QPointF point;
  double scale = 1;
  double rotation = 0;
  int pointers = 0;
  QPointF delta;
  QPointF velocity;
};

class RecordingListener final : public GestureListener {
 public:
  void onTapUp(const TapUpDetails& d) override { heard.push_back({"tap", d.localPosition}); }
  void onSecondaryTapUp(const TapUpDetails& d) override { heard.push_back({"secondaryTap", d.localPosition}); }
  void onLongPressDown(const LongPressDetails& d) override { heard.push_back({"longPressDown", d.localPosition}); }
  void onLongPressEnd(const LongPressDetails& d) override { heard.push_back({"longPressEnd", d.localPosition}); }
  void onScaleStart(const ScaleStartDetails& d) override {
    // The values follow the field order of Heard, so 1 and 0 are spelled out just to reach the
    // pointer count.
    heard.push_back({"scaleStart", d.localFocalPoint, 1, 0, d.pointerCount});
  }
  void onScaleUpdate(const ScaleUpdateDetails& d) override {
    heard.push_back({"scaleUpdate", d.localFocalPoint, d.scale, d.rotation, d.pointerCount, d.focalPointDelta});
  }
  void onScaleEnd(const ScaleEndDetails& d) override {
    Heard h{"scaleEnd"};
    // Velocity is the last field, so it is set by name instead of filling in all those before it.
    h.velocity = d.velocity;
    heard.push_back(h);
  }
  std::vector<QString> names() const {
    std::vector<QString> out;
    for (const Heard& h : heard) out.push_back(h.what);
    return out;
  }
  std::vector<Heard> heard;
};

class GestureRecognizerTest : public ::testing::Test {
 protected:
  void send(PointerPhase phase, int pointer, QPointF at, std::int64_t timeMs,
            PointerDeviceKind kind = PointerDeviceKind::touch, int buttons = pointer_buttons::primary) {
    PointerInput input;
    input.phase = phase;
    input.event.pointer = pointer;
    input.event.localPosition = at;
    input.event.kind = kind;
    // A release carries no buttons whatever the caller passed, so the recognizer has to know from
    // the press which button it was.
    input.event.buttons = phase == PointerPhase::up ? 0 : buttons;
    // Timestamps are in microseconds: 110 ms becomes 110000.
    input.timeStamp = timeMs * 1000;
    recognizer.addPointerInput(input);
  }

  // The clock and the listener must stay above the recognizer, whose initializer takes both:
  // members are built in this order and destroyed in reverse.
  ManualScheduler clock;
  RecordingListener listener;
  GestureRecognizer recognizer{clock, listener};
};

TEST_F(GestureRecognizerTest, ASmallWobbleIsStillATapButMovingPastTheSlopIsAPan) {
  send(PointerPhase::down, 1, {10, 10}, 0);
  send(PointerPhase::move, 1, {20, 20}, 10);  // within the finger's slop
  send(PointerPhase::up, 1, {20, 20}, 20);
  EXPECT_EQ(listener.names(), std::vector<QString>{"tap"});

  listener.heard.clear();
  send(PointerPhase::down, 1, {10, 10}, 100, PointerDeviceKind::mouse);
  // These 4 pixels are well under the 14.1 that the finger moved above, and yet they count as a
  // drag.
  send(PointerPhase::move, 1, {14, 10}, 110, PointerDeviceKind::mouse);
  send(PointerPhase::up, 1, {14, 10}, 120, PointerDeviceKind::mouse);
  // A mouse's slop is small: that was a drag, not a click.
  EXPECT_EQ(listener.names(), (std::vector<QString>{"scaleStart", "scaleUpdate", "scaleEnd"}));
  // The clock has stood still since the presses, so a hold timer left pending would get its chance
  // to fire here.
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(listener.heard.size(), 3u) << "no long press after the interaction ended";
}

TEST_F(GestureRecognizerTest, ADragStartsWhereThePointerWentDownAndItsFirstUpdateCoversTheSlop) {
  for (const PointerDeviceKind kind : {PointerDeviceKind::mouse, PointerDeviceKind::touch}) {
    listener.heard.clear();
    send(PointerPhase::down, 1, {10, 10}, 0, kind);
    send(PointerPhase::move, 1, {40, 10}, 10, kind);
    send(PointerPhase::up, 1, {40, 10}, 20, kind);
    // This has to be an ASSERT: the lines below index into the list and would read past its end if
    // a gesture were absent.
    ASSERT_EQ(listener.names(), (std::vector<QString>{"scaleStart", "scaleUpdate", "scaleEnd"}));
    EXPECT_EQ(listener.heard[0].point, QPointF(10, 10));
    EXPECT_EQ(listener.heard[1].point, QPointF(40, 10));
    // The start is reported at x = 10 and the first update at 40, so the delta is the full 30. Had
    // the drag started where the slop ran out, the content would trail the pointer by that
    // distance.
    EXPECT_EQ(listener.heard[1].delta, QPointF(30, 0)) << "a pan follows the pointer from its press";
  }
}

TEST_F(GestureRecognizerTest, OtherButtonsClickButNeitherDragNorHold) {
  const int right = pointer_buttons::secondary, middle = pointer_buttons::middle;
  send(PointerPhase::down, 1, {10, 10}, 0, PointerDeviceKind::mouse, right);
  send(PointerPhase::up, 1, {10, 10}, 10, PointerDeviceKind::mouse);
  send(PointerPhase::down, 1, {10, 10}, 100, PointerDeviceKind::mouse, middle);
  // 80 pixels is far past a mouse's slop, so it is the button that keeps this from becoming a pan,
  // and the movement that keeps it from being a click.
  send(PointerPhase::move, 1, {90, 10}, 110, PointerDeviceKind::mouse, middle);
  send(PointerPhase::up, 1, {90, 10}, 120, PointerDeviceKind::mouse);
  send(PointerPhase::down, 1, {10, 10}, 200, PointerDeviceKind::mouse, right);
  clock.advance(std::chrono::seconds(1));
  send(PointerPhase::up, 1, {10, 10}, 1300, PointerDeviceKind::mouse);
  // The held right click is still a right click; the middle drag is nothing of ours.
  EXPECT_EQ(listener.names(), (std::vector<QString>{"secondaryTap", "secondaryTap"}));
}

TEST_F(GestureRecognizerTest, HoldingStillIsALongPressAndNoTap) {
  send(PointerPhase::down, 1, {30, 30}, 0);
  // Stops one tick short of the delay, so the next single tick pins the exact moment at which the
  // hold is recognized.
  clock.advance(GestureRecognizer::longPressDelay - Duration(1));
  EXPECT_TRUE(listener.heard.empty());
  clock.advance(Duration(1));
  // The finger moves about 42 pixels after the hold was recognized. That starts no pan, and the
  // release ends the long press instead of giving a tap.
  send(PointerPhase::move, 1, {60, 60}, 600);
  send(PointerPhase::up, 1, {60, 60}, 700);
  EXPECT_EQ(listener.names(), (std::vector<QString>{"longPressDown", "longPressEnd"}));
}

TEST_F(GestureRecognizerTest, PinchReportsScaleRotationAndFocalPointAndAFingerCountChangeDoesNotJump) {
  send(PointerPhase::down, 1, {100, 100}, 0);
  // A second finger starts the gesture at once, without any movement; the focal point is the
  // midpoint, (100 + 200) / 2 = 150.
  send(PointerPhase::down, 2, {200, 100}, 0);
  ASSERT_EQ(listener.names(), std::vector<QString>{"scaleStart"});
  EXPECT_EQ(listener.heard[0].point, QPointF(150, 100));
  EXPECT_EQ(listener.heard[0].pointers, 2);
  // The second finger circles a quarter turn around the first at twice the distance.
  send(PointerPhase::move, 2, {100, 300}, 10);
  // The finger distance grows from 100 to 200, hence scale 2, and the midpoint goes from (150,
  // 100) to (100, 200), hence the delta. With y growing downwards, turning from right to down is a
  // positive angle. The reference points into the listener's vector, so it must not be used after
  // the next event is sent.
  const Heard& turned = listener.heard.back();
  EXPECT_EQ(turned.point, QPointF(100, 200));
  EXPECT_NEAR(turned.scale, 2, 1e-9);
  EXPECT_NEAR(turned.rotation, std::numbers::pi / 2, 1e-9);
  EXPECT_EQ(turned.delta, QPointF(-50, 100));

  // A third finger lands: the centroid jumps, the reported gesture does not.
  send(PointerPhase::down, 3, {400, 400}, 20);
  send(PointerPhase::move, 3, {400, 401}, 30);
  const Heard& three = listener.heard.back();
  EXPECT_EQ(three.pointers, 3);
  EXPECT_NEAR(three.scale, 2, 0.01);
  EXPECT_NEAR(three.rotation, std::numbers::pi / 2, 0.01);
  // One finger of three moved by 1 pixel, so the centroid moves by a third. The same pixel also
  // shifts scale and rotation slightly, which is why their tolerance is wider.
  EXPECT_NEAR(three.delta.y(), 1.0 / 3, 1e-9);

  send(PointerPhase::up, 3, {400, 401}, 40);
  send(PointerPhase::up, 2, {100, 300}, 50);
  EXPECT_EQ(listener.heard.back().what, "scaleUpdate") << "the gesture ends only with the last finger";
  send(PointerPhase::up, 1, {100, 100}, 60);
  EXPECT_EQ(listener.heard.back().what, "scaleEnd");
}

TEST_F(GestureRecognizerTest, AFlingReportsItsVelocityAndACancelEndsWithout) {
  send(PointerPhase::down, 1, {0, 0}, 0);
  // This sample lies exactly 100 ms before the release, so the speed is (200 - 50) / 0.1 s = 1500.
  // Measured from the press it would be 200 / 0.11 s, about 1818.
  send(PointerPhase::move, 1, {50, 0}, 10);
  send(PointerPhase::move, 1, {100, 0}, 60);
  send(PointerPhase::move, 1, {200, 0}, 110);
  send(PointerPhase::up, 1, {200, 0}, 110);
  ASSERT_EQ(listener.heard.back().what, "scaleEnd");
  // The last 100 ms: 150 pixels.
  EXPECT_NEAR(listener.heard.back().velocity.x(), 1500, 1e-6);

  send(PointerPhase::down, 1, {0, 0}, 1000);
  send(PointerPhase::move, 1, {100, 0}, 1010);
  // The pointer was moving fast, 100 pixels in 10 ms, but a cancelled gesture must not turn into a
  // fling: the listener still gets its end, with zero velocity.
  recognizer.cancelPointer(1);
  ASSERT_EQ(listener.heard.back().what, "scaleEnd");
  EXPECT_EQ(listener.heard.back().velocity, QPointF());
}

}  // namespace
}  // namespace quillet
