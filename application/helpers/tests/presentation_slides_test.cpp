#include <application/helpers/presentation_slides.h>

#include <gtest/gtest.h>

#include <map>

namespace quillet {
namespace {

// A compact picture of a track: frame → 'S' for a slide or 'k' for a plain
// key, with the zoom as the key's identity.
using Frames = std::map<std::int64_t, std::pair<char, double>>;

AnimationKey slide(double zoom) { return AnimationKey({.cameraZoom = zoom, .breakpoint = true}); }
AnimationKey key(double zoom) { return AnimationKey({.cameraZoom = zoom}); }

AnimationTrack track(AnimationKeys keys, std::int64_t duration) {
  return AnimationTrack({.name = "Talk", .keys = std::move(keys), .duration = duration, .fps = 30});
}

Frames framesOf(const AnimationTrack& t) {
  Frames frames;
  for (const auto& [frame, k] : t.keys()) frames[frame] = {k.breakpoint() ? 'S' : 'k', k.cameraZoom().value_or(-1)};
  return frames;
}

TEST(PresentationSlides, SlideFramesAreTheBreakpointsInOrder) {
  EXPECT_TRUE(presentationSlideFrames(track({{0, key(1)}, {5, key(2)}}, 10)).empty());
  EXPECT_EQ(presentationSlideFrames(track({{48, slide(3)}, {0, slide(1)}, {12, key(2)}, {24, slide(2)}}, 48)),
            (std::vector<std::int64_t>{0, 24, 48}));
}

TEST(PresentationSlides, InsertingPushesLaterKeysBackAndKeepsNameAndFps) {
  const AnimationTrack base = track({{0, slide(1)}, {10, key(2)}, {24, slide(3)}}, 24);
  const AnimationKey camera({.cameraPosition = QPointF(5, 6), .cameraZoom = 2.0, .cameraRotation = 0.5});

  const AnimationTrack inserted = insertPresentationSlide(base, 0, 12, camera);
  EXPECT_EQ(framesOf(inserted), (Frames{{0, {'S', 1}}, {12, {'S', 2}}, {22, {'k', 2}}, {36, {'S', 3}}}));
  EXPECT_EQ(*inserted.keys().find(12), camera.withBreakpoint(true));
  EXPECT_EQ(inserted.duration(), 36);
  EXPECT_EQ(inserted.name(), "Talk");
  EXPECT_EQ(inserted.fps(), 30);

  // A gap of 0 or less is one frame; past the end the duration follows the slide.
  for (std::int64_t gap : {0, -5}) EXPECT_TRUE(insertPresentationSlide(base, 24, gap, camera).keys().find(25));
  EXPECT_EQ(insertPresentationSlide(track({}, 10), 40, 8, camera).duration(), 48);
}

TEST(PresentationSlides, RemovingASlide) {
  struct Case {
    const char* what;
    AnimationKeys keys;
    std::int64_t duration;
    std::int64_t frame;
    Frames expected;
    std::int64_t expectedDuration;
  };
  const std::vector<Case> cases = {
      {"middle of three", {{0, slide(1)}, {24, slide(2)}, {48, slide(3)}}, 60, 24,
       {{0, {'S', 1}}, {24, {'S', 3}}}, 36},
      {"the last", {{0, slide(1)}, {24, slide(2)}}, 24, 24, {{0, {'S', 1}}}, 0},
      // The first slide at 0: its transition's keys gather on frame 0 with the
      // second slide, which wins where both set a value; nothing goes below 0.
      {"first at 0 with keys in its transition", {{0, slide(1)}, {8, key(7)}, {16, key(8)}, {24, slide(2)}, {30, key(9)}},
       40, 0, {{0, {'S', 2}}, {6, {'k', 9}}}, 16},
      {"first after a lead-in key",
       {{2, key(5)}, {10, slide(1)}, {15, key(6)}, {20, slide(2)}, {30, slide(3)}},
       30, 10, {{2, {'k', 5}}, {10, {'S', 2}}, {20, {'S', 3}}}, 20},
      // Keys of the two transitions that meet are merged, none is lost.
      {"colliding transitions merge",
       {{0, slide(1)}, {5, key(2)}, {10, slide(3)}, {15, key(4)}, {20, slide(5)}}, 20, 10,
       {{0, {'S', 1}}, {5, {'k', 4}}, {10, {'S', 5}}}, 10},
  };
  for (const Case& c : cases) {
    const AnimationTrack removed = removePresentationSlide(track(c.keys, c.duration), c.frame);
    EXPECT_EQ(framesOf(removed), c.expected) << c.what;
    EXPECT_EQ(removed.duration(), c.expectedDuration) << c.what;
    for (const auto& [frame, k] : removed.keys()) EXPECT_GE(frame, 0) << c.what;
  }
}

TEST(PresentationSlides, MergedKeysKeepEveryCameraValue) {
  const AnimationTrack base = track({{0, slide(1)},
                                     {4, AnimationKey({.cameraPosition = QPointF(1, 2), .cameraRotation = 0.25})},
                                     {10, slide(3)},
                                     {14, key(4)},
                                     {20, slide(5)}},
                                    20);
  const AnimationTrack removed = removePresentationSlide(base, 10);
  EXPECT_EQ(*removed.keys().find(4),
            AnimationKey({.cameraPosition = QPointF(1, 2), .cameraZoom = 4.0, .cameraRotation = 0.25}));
}

TEST(PresentationSlides, RemovingNothingKeepsTheTrack) {
  const AnimationTrack one = track({{0, slide(1)}, {10, key(2)}}, 20);
  EXPECT_EQ(removePresentationSlide(one, 0), one);
  EXPECT_EQ(removePresentationSlide(one, 10), one);
  EXPECT_EQ(removePresentationSlide(track({{0, slide(1)}, {10, slide(2)}}, 20), 5),
            track({{0, slide(1)}, {10, slide(2)}}, 20));
}

TEST(PresentationSlides, TransitionDuration) {
  const AnimationTrack base = track({{0, slide(1)}, {12, key(2)}, {24, slide(3)}, {30, key(4)}}, 40);

  const AnimationTrack shorter = setPresentationTransitionDuration(base, 12, 0);
  EXPECT_EQ(framesOf(shorter), (Frames{{0, {'S', 1}}, {6, {'k', 2}}, {12, {'S', 3}}, {18, {'k', 4}}}));
  EXPECT_EQ(shorter.duration(), 28);

  const AnimationTrack longer = setPresentationTransitionDuration(base, 48, 0);
  EXPECT_EQ(framesOf(longer), (Frames{{0, {'S', 1}}, {24, {'k', 2}}, {48, {'S', 3}}, {54, {'k', 4}}}));
  EXPECT_EQ(longer.duration(), 64);

  // A length of 0 is one frame: the slides never share a frame, and the key
  // squeezed onto the next slide merges into it.
  const AnimationTrack one = setPresentationTransitionDuration(base, 0, 0);
  EXPECT_EQ(framesOf(one), (Frames{{0, {'S', 1}}, {1, {'S', 3}}, {7, {'k', 4}}}));

  EXPECT_EQ(setPresentationTransitionDuration(base, 10, 24), base);  // the last slide
  EXPECT_EQ(setPresentationTransitionDuration(base, 24, 0), base);   // the same length
}

}  // namespace
}  // namespace quillet
