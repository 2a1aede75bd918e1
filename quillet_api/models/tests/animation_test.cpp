// Animation tracks: their JSON form (frames as member names) and the camera
// interpolation between the keys that set each property.

#include <quillet_api/models/page/animation_track.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <numbers>

namespace quillet {
namespace {

// Leaves name, duration and fps at their defaults.
AnimationTrack track(AnimationKeys keys) { return AnimationTrack({.keys = std::move(keys)}); }
AnimationKey zoom(double z) { return AnimationKey({.cameraZoom = z}); }
AnimationKey rotation(double r) { return AnimationKey({.cameraRotation = r}); }

TEST(AnimationTest, ReadsDefaultsAndWritesFramesAsNames) {
  const AnimationTrack empty = AnimationTrack::fromJsonText("{}");
  EXPECT_EQ(empty, AnimationTrack());
  EXPECT_EQ(empty.toJsonText(), R"({"name":"","keys":{},"duration":250,"fps":24})");
  // Fractions are cut toward zero: 99.9 gives 99, and -2.5 gives -2 rather than -3.
  EXPECT_EQ(AnimationTrack::fromJsonText(R"({"duration":99.9,"fps":-2.5})").duration(), 99);
  EXPECT_EQ(AnimationTrack::fromJsonText(R"({"fps":-2.5})").fps(), -2);

  // Frame 10 stands before -3 so that sorting the keys would show up in the text comparison. Unset
  // properties are spelled out as null because the writer emits them.
  const std::string full = R"({"name":"Intro","keys":{"10":{"cameraPosition":{"x":1.0,"y":2.0},"cameraZoom":null,)"
                           R"("cameraRotation":0.5,"breakpoint":true,"viewWidth":800.0,"viewHeight":600.0},)"
                           R"("-3":{"cameraPosition":null,"cameraZoom":2.0,)"
                           R"("cameraRotation":null,"breakpoint":false,"viewWidth":null,"viewHeight":null}},)"
                           R"("duration":100,"fps":30})";
  const AnimationTrack read = AnimationTrack::fromJsonText(full);
  EXPECT_EQ(read.toJsonText(), full);  // the map keeps its order
  // Asserted, as the next line dereferences the result.
  ASSERT_NE(read.keys().find(-3), nullptr);
  EXPECT_EQ(read.keys().find(-3)->cameraZoom(), 2.0);
  EXPECT_TRUE(read.keys().find(10)->breakpoint());
  EXPECT_EQ(read.keys().find(10)->viewWidth(), 800.0);
  // A key of an older note, without the view it framed, reads as none.
  EXPECT_EQ(AnimationKey::fromJsonText(R"({"cameraZoom":2.0})").viewWidth(), std::nullopt);
  EXPECT_TRUE(read.toString().startsWith("AnimationTrack(name: Intro, keys: {10: AnimationKey(cameraPosition: "));

  // Equality compares the key map entry by entry, whatever its order.
  const AnimationTrack reordered =
      track(AnimationKeys{{-3, read.keys().find(-3)->withBreakpoint(false)}, {10, *read.keys().find(10)}})
          .modified([](auto& f) {
            // The helper's defaults would make the tracks differ in more than key order.
            f.name = "Intro";
            f.duration = 100;
            f.fps = 30;
          });
  EXPECT_EQ(reordered, read);
  // Equal tracks must hash alike, so the hash may not depend on the order of the keys either.
  EXPECT_EQ(reordered.hash(), read.hash());
  EXPECT_NE(reordered.withKeys(reordered.keys().removed(10)), read);
}

// Member names that are not integers, the empty one included, are format errors; values of the
// wrong JSON type are type errors.
TEST(AnimationTest, BadTracksFail) {
  EXPECT_THROW(AnimationTrack::fromJsonText(R"({"keys":{"abc":{}}})"), JsonFormatError);
  EXPECT_THROW(AnimationTrack::fromJsonText(R"({"keys":{"1.5":{}}})"), JsonFormatError);
  EXPECT_THROW(AnimationTrack::fromJsonText(R"({"keys":{"":{}}})"), JsonFormatError);
  for (const char* text : {R"({"keys":[]})", R"({"keys":{"1":5}})", R"({"duration":"5"})", R"({"name":3})",
                           R"({"keys":{"1":{"breakpoint":1}}})", R"({"keys":{"1":{"cameraZoom":"2"}}})",
                           R"({"keys":{"1":{"cameraPosition":[1,2]}}})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(AnimationTrack::fromJsonText(text), JsonTypeError);
  }
}

TEST(AnimationTest, ZoomIsHeldOutsideTheKeysAndLinearBetween) {
  // The later frame is listed first, so neighbours have to be found by frame number and not by
  // position in the list.
  const AnimationTrack t = track({{10, zoom(2.0)}, {0, zoom(1.0)}});
  // Halfway from 1.0 to 2.0.
  EXPECT_EQ(t.interpolateCameraZoom(5), 1.5);
  EXPECT_EQ(t.interpolateCameraZoom(-3), 1.0);
  EXPECT_EQ(t.interpolateCameraZoom(10), 2.0);
  EXPECT_EQ(t.interpolateCameraZoom(40), 2.0);
  // Only the zoom is set.
  EXPECT_EQ(t.interpolateCameraPosition(5), std::nullopt);
  EXPECT_EQ(t.interpolateCameraRotation(5), std::nullopt);
}

TEST(AnimationTest, RotationTakesTheShorterArc) {
  // The direct way from 3.0 to -3.0 is 6 radians, the way across pi only 2 * pi - 6, about 0.283.
  // Frame 2 is a fifth of that: 3.0 + 0.0566.
  const AnimationTrack across = track({{0, rotation(3.0)}, {10, rotation(-3.0)}});
  EXPECT_DOUBLE_EQ(*across.interpolateCameraRotation(2), 3.056637061435917);
  // Halfway lands on pi itself, which is expected in its wrapped form, -pi.
  EXPECT_DOUBLE_EQ(*across.interpolateCameraRotation(5), -std::numbers::pi);
  // 3.0 + 0.8 * 0.283 is about 3.2265, past pi, so a full turn is taken off.
  EXPECT_DOUBLE_EQ(*across.interpolateCameraRotation(8), -3.056637061435917);

  const AnimationTrack wide = track({{0, rotation(1.0)}, {10, rotation(7.0)}});
  // From 1.0 to 7.0 the shorter arc runs backwards by about 0.283, so the middle lies below both
  // keys: 1.0 - 0.1416.
  EXPECT_DOUBLE_EQ(*wide.interpolateCameraRotation(5), 0.8584073464102069);
  EXPECT_EQ(wide.interpolateCameraRotation(10), 7.0);  // as stored, not wrapped
}

TEST(AnimationTest, PropertiesAreSearchedSeparately) {
  const AnimationTrack single = track({{7, AnimationKey({.cameraPosition = QPointF(3, 4)})}});
  // One key serves the frames before, on and after it.
  for (std::int64_t frame : {-100, 0, 7, 1000}) EXPECT_EQ(single.interpolateCameraPosition(frame), QPointF(3, 4));

  // The key at 50 sets no position and the key at 100 no zoom; each must be passed over for the
  // property it lacks.
  const AnimationTrack mixed = track({
      {0, AnimationKey({.cameraPosition = QPointF(0, 0), .cameraZoom = 1.0})},
      {50, zoom(3.0)},
      {100, AnimationKey({.cameraPosition = QPointF(100, -50)})},
  });
  // A quarter of the way from (0, 0) to (100, -50).
  EXPECT_EQ(mixed.interpolateCameraPosition(25), QPointF(25, -12.5));  // between 0 and 100
  // Half of the way from 1.0 to 3.0.
  EXPECT_EQ(mixed.interpolateCameraZoom(25), 2.0);                     // between 0 and 50
  // No later key sets a zoom, so the one from frame 50 is held although another key follows.
  EXPECT_EQ(mixed.interpolateCameraZoom(75), 3.0);
}

}  // namespace
}  // namespace quillet
