/*
 * Drives the operations that change input settings and checks each result in both the holder's
 * record and the record read back from the store. Plain changes go through a table of cases, where
 * finish() runs the scheduler until the save is done. Calibrations add a unit conversion and a
 * range check that throws at the call. Pen-only input takes a separate path that writes a single
 * key.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>

#include <tov_file_system/api/file_system_errors.h>

#include <cmath>
#include <limits>

namespace quillet {
namespace {

using test_support::FieldCase;
using test_support::SettingsCubitTest;

// Negative and zero values come back as given, since these operations neither clamp nor reject: a
// pan sensitivity of -2.0 is stored as -2.0.
TEST_F(SettingsCubitTest, InputOperationsStoreTheirValueUnbounded) {
  const InputConfiguration config({.backMouse = 4});
  // The rows run in order on one holder, so later changes build on earlier ones. A new row needs a
  // value other than its field's default, or it would pass even if the change did nothing.
  const std::vector<FieldCase> cases = {
      {"pan", [](auto& c) { return c.changePanGestureSensitivity(-2.0); },
       [](const auto& s) { return s.panGestureSensitivity() == -2.0; }},
      {"zoom", [](auto& c) { return c.changeZoomGestureSensitivity(0.0); },
       [](const auto& s) { return s.zoomGestureSensitivity() == 0.0; }},
      {"rotation", [](auto& c) { return c.changeRotationGestureSensitivity(3.5); },
       [](const auto& s) { return s.rotationGestureSensitivity() == 3.5; }},
      {"touch", [](auto& c) { return c.changeTouchSensitivity(7.0); },
       [](const auto& s) { return s.touchSensitivity() == 7.0; }},
      {"select", [](auto& c) { return c.changeSelectSensitivity(-1.0); },
       [](const auto& s) { return s.selectSensitivity() == -1.0; }},
      {"scroll", [](auto& c) { return c.changeScrollPanSensitivity(0.25); },
       [](const auto& s) { return s.scrollPanSensitivity() == 0.25; }},
      {"rotationStep", [](auto& c) { return c.changeRotationStep(-45.0); },
       [](const auto& s) { return s.rotationStep() == -45.0; }},
      {"zoomStep", [](auto& c) { return c.changeZoomStep(0.0); }, [](const auto& s) { return s.zoomStep() == 0.0; }},
      {"calibrated", [](auto& c) { return c.changeUseCalibratedZoom(true); },
       [](const auto& s) { return s.useCalibratedZoom(); }},
      {"toggle", [](auto& c) { return c.changeShowPenOnlyToggle(false); },
       [](const auto& s) { return !s.showPenOnlyToggle(); }},
      {"gestures", [](auto& c) { return c.changeInputGestures(false); },
       [](const auto& s) { return !s.inputGestures(); }},
      {"move", [](auto& c) { return c.changeMoveOnGesture(false); }, [](const auto& s) { return !s.moveOnGesture(); }},
      {"rotate", [](auto& c) { return c.changeRotateOnGesture(false); },
       [](const auto& s) { return !s.rotateOnGesture(); }},
      {"pressure", [](auto& c) { return c.changeIgnorePressure(IgnorePressure::always); },
       [](const auto& s) { return s.ignorePressure() == IgnorePressure::always; }},
      {"cursor", [](auto& c) { return c.changeHideCursorWhileDrawing(true); },
       [](const auto& s) { return s.hideCursorWhileDrawing(); }},
      {"config", [&](auto& c) { return c.changeInputConfiguration(config); },
       [&](const auto& s) { return s.inputConfiguration() == config; }},
      {"positive", [](auto& c) { return c.changeLimitViewportPositive(true); },
       [](const auto& s) { return s.limitViewportPositive(); }},
      {"multiplier", [](auto& c) { return c.changeLimitViewportMultiplier(2.5); },
       [](const auto& s) { return s.limitViewportMultiplier() == 2.5; }},
  };
  expectEachStored(cases);
  // The last row left 2.5 in the store, so this shows that clearing the limit removes the key
  // instead of keeping the old number.
  finish(cubit->changeLimitViewportMultiplier(std::nullopt));
  EXPECT_FALSE(store->containsKey(QStringLiteral("limit_viewport_multiplier")));
}

TEST_F(SettingsCubitTest, ADisplayCalibrationIsKeptInPixelsPerMillimetre) {
  finish(cubit->changeDisplayCalibration(QStringLiteral("a"), 0.1));
  finish(cubit->changeDisplayCalibration(QStringLiteral("b"), 10.0));
  // The stored number is the zoom times about 3.7795, so 0.1 becomes 0.378 and 10.0 becomes
  // 37.795. Both zooms are also the ends of the accepted range.
  EXPECT_EQ(*reread().displayCalibrations().find(QStringLiteral("a")), 0.37795275590551186);
  EXPECT_EQ(*reread().displayCalibrations().find(QStringLiteral("b")), 37.795275590551185);

  finish(cubit->changeDisplayCalibration(QStringLiteral("a"), 1.5));
  ASSERT_EQ(cubit->state().displayCalibrations().entries().front().first, QStringLiteral("a")) << "replaced in place";
  // The value was converted for storage and is converted back here; rounding in the two steps need
  // not give exactly 1.5, hence the tolerance.
  EXPECT_NEAR(*cubit->state().getDisplayCalibration(QStringLiteral("a")), 1.5, 1e-12);

  emitted.clear();
  finish(cubit->changeDisplayCalibration(QStringLiteral("none"), std::nullopt));
  EXPECT_TRUE(emitted.empty());
  finish(cubit->changeDisplayCalibration(QStringLiteral("b"), std::nullopt));
  EXPECT_EQ(reread().displayCalibrations().size(), 1u);

  const QuilletSettings before = cubit->state();
  // The first two lie just outside 0.1 and 10.0. NaN compares false with both bounds, so a check
  // for "too small or too large" alone would let it through.
  for (const double zoom : {0.0999, 10.001, std::nan(""), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()}) {
    // The exception must leave the call itself: the returned task is dropped, so an error stored
    // in it would go unseen and ADD_FAILURE would report the zoom.
    try {
      (void)cubit->changeDisplayCalibration(QStringLiteral("a"), zoom);
      ADD_FAILURE() << zoom;
    } catch (const InvalidArgumentError& e) {
      EXPECT_EQ(e.name(), QStringLiteral("zoom"));
      EXPECT_EQ(e.message(), QStringLiteral("Outside the supported zoom range"));
    }
  }
  EXPECT_EQ(cubit->state(), before);
  EXPECT_EQ(reread(), before);
}

TEST_F(SettingsCubitTest, PenOnlyInputWritesItsOwnKeyAlone) {
  finish(cubit->changePenOnlyInput(false));
  // The store starts out empty and a whole save would write theme_mode, so its absence below shows
  // the narrower write.
  EXPECT_EQ(store->getBool(QStringLiteral("pen_only_input")), false);
  EXPECT_FALSE(store->containsKey(QStringLiteral("theme_mode"))) << "no whole save";

  finish(cubit->changePenOnlyInput(true));
  finish(cubit->changeHighContrast(true));
  finish(cubit->changePenOnlyInput(std::nullopt));
  EXPECT_FALSE(store->containsKey(QStringLiteral("pen_only_input")));
  EXPECT_EQ(reread(), cubit->state());
  EXPECT_EQ(reread().penOnlyInput(), std::nullopt);
}

}  // namespace
}  // namespace quillet
