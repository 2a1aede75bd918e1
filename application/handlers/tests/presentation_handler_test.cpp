/*
 * Plays a short animation track on a clock that the tests advance by hand. The first fixture runs
 * a PresentationHandler against a recording host and reads its frame; the second enters
 * presentation mode in an open document, where the position is the tick of the document's state.
 * In both, playback runs until it meets a breakpoint or an end of the track and then pauses, which
 * is what the playOut() helpers wait for.
 */
#include <application/handlers/presentation_handler.h>
#include <application/handlers/tests/document_handler_host.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::DocumentHandlerHost;
using test_support::HandlerTestHost;

// The breakpoint flag is what makes a key a slide where playback stops.
AnimationKey slideKey(double zoom) { return AnimationKey({.cameraZoom = zoom, .breakpoint = true}); }

// Slides at 0 and 8 with a key between them; the track ends at 10.
AnimationTrack talk(std::int64_t fps = 24) {
  // The key at 4 has no breakpoint, so playback has to run through it. At 24 frames a second the
  // 10 frames take about 0.42 seconds, well inside the second that playOut() allows.
  return AnimationTrack({.name = "Talk",
                         .keys = {{0, slideKey(1)}, {4, AnimationKey({.cameraZoom = 2.0})}, {8, slideKey(3)}},
                         .duration = 10,
                         .fps = fps});
}

TEST(PresentationTimer, TheStoredFrameRateIsHeldToOneToTwoHundredFortyFrames) {
  // Pairs of a stored rate and the expected period in microseconds, with fractions cut off:
  // 1'000'000 / 24 gives 41'666. Zero and negative rates count as 1, which also avoids a division
  // by zero.
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
      {-5, 1'000'000}, {0, 1'000'000}, {1, 1'000'000}, {24, 41'666}, {240, 4'166}, {241, 4'166}, {1'000'000'000, 4'166}};
  for (const auto& [fps, micros] : cases) EXPECT_EQ(presentationFramePeriod(fps).count(), micros) << fps;
}

class PresentationToolTest : public ::testing::Test {
 protected:
  PresentationToolTest() { host.setPage(DocumentPage({.animations = {talk()}})); }
  // Runs the clock until the playback pauses (or a second has passed).
  void playOut() {
    // Steps of 1 ms are much finer than a frame of about 42 ms. The limit keeps a playback that
    // never pauses from hanging the test. Playback must be started first, or the loop ends at
    // once.
    for (int i = 0; i < 1000 && tool.runningState() != PresentationRunningState::paused; ++i) host.clock.advance(1ms);
  }
  HandlerTestHost host;
  PresentationHandler tool{PresentationTool()};
};

TEST_F(PresentationToolTest, PreviewStopsOnSlidesAndAtTheEnd) {
  EXPECT_EQ(tool.getAnimation(host)->name(), "Talk");
  tool.play(host);
  EXPECT_TRUE(tool.hasTimer());
  playOut();
  EXPECT_EQ(tool.frame(), 8);
  // Eight frames make eight camera moves, and the last has the zoom of the slide at 8.
  ASSERT_EQ(host.cameraMoves.size(), 8u);
  EXPECT_EQ(host.cameraMoves.back().zoom, 3.0);
  EXPECT_FALSE(tool.hasTimer());

  tool.play(host);
  // Starting on a breakpoint does not stop there again: playback goes from 8 to the end at 10.
  playOut();
  EXPECT_EQ(tool.frame(), 10);
  // At the end a further play pauses at once and leaves the frame.
  tool.play(host);
  playOut();
  EXPECT_EQ(tool.frame(), 10);

  // Backwards, the slide at 8 stops playback just as it does forwards.
  tool.playReverse(host);
  playOut();
  EXPECT_EQ(tool.frame(), 8);
}

TEST_F(PresentationToolTest, AStoredFrameRateCannotFloodTheLoop) {
  // The track is far too long to finish here, so the frame reached depends on the rate alone.
  host.setPage(DocumentPage({.animations = {AnimationTrack({.name = "Fast", .duration = 1'000'000,
                                                            .fps = 1'000'000'000})}}));
  ASSERT_TRUE(tool.getAnimation(host));
  tool.play(host);
  host.clock.advance(100ms);
  // 240 frames a second at most: 24 steps in a tenth of a second.
  EXPECT_LE(tool.frame(), 25);
  // The lower bound shows that the track does play, at close to the highest rate.
  EXPECT_GE(tool.frame(), 20);
}

TEST_F(PresentationToolTest, WithoutATrackPlayStartsNoTimer) {
  host.setPage(DocumentPage());
  tool.play(host);
  // The state says running even though nothing will ever advance it, so pausing must work without
  // a timer.
  EXPECT_EQ(tool.runningState(), PresentationRunningState::running);
  EXPECT_FALSE(tool.hasTimer());
  tool.pause(host);
  EXPECT_EQ(tool.runningState(), PresentationRunningState::paused);
}

// Enters presentation mode through the bloc, as an event that has to settle before the state has a
// handler.
class PresentationModeTest : public test_support::BlocFixture {
 protected:
  PresentationModeTest() {
    open({{"Page", DocumentPage({.animations = {talk()}, .layers = {test_support::layerOf("l")}})}});
    add(PresentationModeEntered({.track = talk(), .fullScreen = false}));
    settle();
  }
  // Valid just while presenting, since the state is dereferenced unchecked. It is looked up on
  // each call and not kept.
  PresentationStateHandler& show() { return *asPresenting(bloc->state())->handler(); }
  std::int64_t tick() { return asPresenting(bloc->state())->tick(); }
  void playOut() {
    // Settling after each step lets the state take in the new tick before the clock moves on.
    for (int i = 0; i < 1000 && show().runningState() != PresentationRunningState::paused; ++i) {
      host.clock.advance(1ms);
      settle();
    }
  }
  DocumentHandlerHost host{*this};
};

TEST_F(PresentationModeTest, NextAndPreviousGoFromSlideToSlide) {
  ASSERT_TRUE(asPresenting(bloc->state()));
  show().next(host);
  playOut();
  EXPECT_EQ(tick(), 8);
  // Goes back over the plain key at 4 to the slide at 0.
  show().previous(host);
  playOut();
  EXPECT_EQ(tick(), 0);

  // At the start previous only says so.
  show().previous(host);
  EXPECT_EQ(show().runningState(), PresentationRunningState::paused);
  // A count of one also shows that the earlier slide changes gave no message.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "You have reached the start of the presentation");
}

TEST_F(PresentationModeTest, TapsPlayAndPauseAndFlingsChangeSlidesOrLeave) {
  show().onTapUp(TapUpDetails{.kind = PointerDeviceKind::mouse}, host.context());
  EXPECT_EQ(show().runningState(), PresentationRunningState::running);
  show().onTapUp(TapUpDetails{.kind = PointerDeviceKind::mouse}, host.context());
  EXPECT_EQ(show().runningState(), PresentationRunningState::paused);
  show().onTapUp(TapUpDetails{.kind = PointerDeviceKind::touch}, host.context());
  EXPECT_EQ(show().runningState(), PresentationRunningState::running);
  // Paused first, so that running after the fling proves that the fling started it.
  show().pause(host);

  // A sideways fling changes the slide whatever its vertical speed.
  show().onScaleEnd(ScaleEndDetails{.velocity = QPointF(500, 900)}, host.context());
  EXPECT_EQ(show().runningState(), PresentationRunningState::running);
  playOut();
  EXPECT_TRUE(asPresenting(bloc->state()));
  // An upward fling does not leave. Settling comes before the check because leaving would take
  // effect through an event.
  show().onScaleEnd(ScaleEndDetails{.velocity = QPointF(0, -400)}, host.context());
  settle();
  EXPECT_TRUE(asPresenting(bloc->state()));

  // Downward at 400 leaves the mode; the sideways speed of 50 is too low to count as a slide
  // change.
  show().onScaleEnd(ScaleEndDetails{.velocity = QPointF(50, 400)}, host.context());
  settle();
  EXPECT_TRUE(editing());
}

}  // namespace
}  // namespace quillet
