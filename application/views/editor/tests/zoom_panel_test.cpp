/*
 * Checks the zoom panel from the outside: a test changes the settings, the camera or the view
 * state, then reads the widgets that result, or drives the widgets and reads the camera back. The
 * fixture wires one panel to live state holders, so a change to any of them reaches the panel
 * through its subscriptions with no explicit update call. A counter stands in for the baking
 * callback and shows how many finished changes an interaction produced. The display calibration
 * behind the percentages is also tested by itself, without a window.
 */
#include <application/views/editor/zoom_panel.h>

#include <application/cubits/editor_input.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/cubits/transform_cubit.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <application/views/editor/display_calibration.h>
#include <application/views/editor/editor_actions.h>
#include <application/views/editor/zoom_control_row.h>
#include <application/widgets/fading_view.h>
#include <material_vireo/widgets/number_input.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <numbers>

namespace quillet::test_support {
namespace {

// The key of display 0 without metrics: the index takes the place of a name, and the two densities
// are null. The calibration tests store their value under this key, so it has to match the key in
// the view's profile.
const QString kDisplay = QStringLiteral("[\"windows\",0,1920.0,1080.0,1.0,null,null]");

// The panel over real settings, a real camera, input and view holders and a
// real document bloc, in a shown window.
class ZoomPanelTest : public SettingsCubitTest {
 protected:
  // Runs after the members are constructed but before SetUp, so the application exists by the time
  // the panel, the fixture's own widget, is made.
  ZoomPanelTest() { ensureChromeApplication(); }
  void SetUp() override {
    document.openTools({});
    panel = std::make_unique<ZoomPanel>(transform, actions);
    // The centre for zooming and rotating comes from this viewport, so it is (400, 300) whatever
    // the size of the panel.
    panel->setSources({.bloc = document.bloc.get(),
                       .settings = cubit.get(),
                       .input = &input,
                       .view = &view,
                       .viewportSize = [] { return QSizeF(800, 600); },
                       .bake = [this] { ++bakes; }});
    panel->resize(ZoomPanel::panelWidth(ZoomPanelControls::full), panel->sizeHint().height());
    // Away from the pointer, which would hold a fading card.
    panel->move(400, 400);
    panel->show();
  }
  // A display zoom of `zoom` through the stored calibration of the page's display.
  void calibrate(double zoom) {
    // The setting stores units per millimetre, so the wanted zoom is multiplied by
    // kUnitsPerMillimeter. The flag and the switch must both be on, or the stored value is ignored
    // and the zoom is 1.
    given([&](const QuilletSettings& s) {
      return s.withFlags({QStringLiteral("calibratedZoom")})
          .withUseCalibratedZoom(true)
          .withDisplayCalibrations({{kDisplay, zoom * kUnitsPerMillimeter}});
    });
    // The profile carries no metrics, so the stored value is the one source of a zoom other than 1
    // here.
    view.setDisplayCalibration(std::make_shared<const DisplayCalibrationProfile>(
        DisplayCalibrationProfile{.key = kDisplay, .metrics = std::nullopt, .devicePixelRatio = 1}));
  }
  void givenControls(ZoomPanelControls controls) {
    given([&](const QuilletSettings& s) { return s.withZoomPanelControls(controls); });
  }
  ZoomControlRow& zoom() { return *panel->zoomRow(); }
  // Keeps the camera's position and sets the scale and the rotation in radians. Leaving the
  // rotation out turns the camera back to 0.
  void setCamera(double size, double rotation = 0) { transform.teleport(transform.state().position, size, rotation); }

  // ChromeFixture is a test fixture itself; the empty TestBody makes it a concrete class that can
  // be held as a member.
  struct Document : ChromeFixture {
    void TestBody() override {}
  } document;
  TransformCubit transform{1};
  EditorActions actions;
  EditorInputCubit input{*cubit};
  EditorViewCubit view;
  int bakes = 0;
  // Declared last, so it is destroyed first, while the camera, input and view holders it
  // subscribes to still exist.
  std::unique_ptr<ZoomPanel> panel;
};

TEST(DisplayCalibrationTest, KeyAndZoomFactor) {
  EXPECT_EQ(displayCalibrationKey(0, 1920, 1080, 1, std::nullopt), kDisplay);
  // A named display is keyed by its name instead of its index 2, so the key doesn't depend on the
  // order of the displays.
  EXPECT_EQ(displayCalibrationKey(2, 2880, 1620, 1.5, DisplayMetrics{.dpiX = 144, .dpiY = 144.5, .name = "DP-1"}),
            QStringLiteral("[\"windows\",\"DP-1\",2880.0,1620.0,1.5,144.0,144.5]"));

  const auto profile = [](std::optional<DisplayMetrics> metrics, double ratio = 1.5) {
    return std::make_shared<const DisplayCalibrationProfile>(
        DisplayCalibrationProfile{.key = kDisplay, .metrics = metrics, .devicePixelRatio = ratio});
  };
  const QuilletSettings on =
      QuilletSettings().withFlags({QStringLiteral("calibratedZoom")}).withUseCalibratedZoom(true);
  // At a device pixel ratio of 1.5, a density of 144 * 1.1 = 158.4 is expected to give an
  // automatic zoom of 1.1. That differs from both the stored 2 and the neutral 1, so each case
  // shows which source won.
  const DisplayMetrics dense{.dpiX = 144 * 1.1, .dpiY = 144 * 1.1};
  struct Case {
    const char* name;
    QuilletSettings settings;
    std::shared_ptr<const DisplayCalibrationProfile> profile;
    double zoom;
  } cases[] = {
      {"stored", on.withDisplayCalibrations({{kDisplay, 2 * kUnitsPerMillimeter}}), profile(dense), 2},
      {"automatic", on, profile(dense), 1.1},
      {"out of range falls back to automatic", on.withDisplayCalibrations({{kDisplay, 20 * kUnitsPerMillimeter}}),
       profile(dense), 1.1},
      {"no metrics and nothing stored", on, profile(std::nullopt), 1},
      {"unusable automatic", on, profile(DisplayMetrics{.dpiX = 9600, .dpiY = 9600}, 1), 1},
      {"no profile", on, nullptr, 1},
      {"without the flag", QuilletSettings().withUseCalibratedZoom(true), profile(dense), 1},
      {"switched off", on.withUseCalibratedZoom(false), profile(dense), 1},
  };
  // The case name is printed on failure, as the cases share one expectation.
  for (const Case& c : cases) {
    EditorViewState view;
    view.displayCalibration = c.profile;
    EXPECT_NEAR(displayZoom(c.settings, view), c.zoom, 1e-9) << c.name;
  }
}

TEST_F(ZoomPanelTest, ADisplayZoomOfTwoShowsScaleTwoAsOneHundredPercent) {
  // The camera's limits are scales 0.1 and 10. Against a display zoom of 2 they become 0.1 / 2 *
  // 100 = 5 % and 10 / 2 * 100 = 500 %, and the slider counts them in tenths, 50 to 5000. The
  // starting scale of 1 reads as 50 %.
  calibrate(2);
  EXPECT_DOUBLE_EQ(panel->displayZoom(), 2);
  EXPECT_DOUBLE_EQ(zoom().params().min, 5);
  EXPECT_DOUBLE_EQ(zoom().params().max, 500);
  EXPECT_EQ(zoom().slider()->minimum(), 50);
  EXPECT_EQ(zoom().slider()->maximum(), 5000);
  EXPECT_EQ(zoom().slider()->toolTip(), QStringLiteral("Zoom (%): 50.0%"));

  // Reset asks for 100 %, which is scale 100 / 100 * 2 = 2. One click sends a change and its end,
  // hence a single bake.
  QTest::mouseClick(zoom().resetButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(transform.state().size, 2);
  EXPECT_EQ(zoom().input()->lineEdit()->text(), QStringLiteral("100.0"));
  EXPECT_EQ(zoom().slider()->toolTip(), QStringLiteral("Zoom (%): 100.0%"));
  EXPECT_FALSE(zoom().resetButton()->isEnabled());
  EXPECT_EQ(bakes, 1);
  // The zoom step is a share of the display's 100 %.
  QTest::mouseClick(zoom().incrementButton(), Qt::LeftButton);
  // The step of 0.1 is 10 percentage points, so 110 % of the display zoom 2 gives 2.2.
  EXPECT_DOUBLE_EQ(transform.state().size, 2.2);
}

TEST_F(ZoomPanelTest, ATypedZoomBelowTheRangeGoesToTheSmallestScale) {
  panel->activateWindow();
  // Keyboard focus needs an active window, so the test waits for both before typing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
  QLineEdit* field = zoom().input()->lineEdit();
  field->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
  // Typing replaces the selected text; without the selection the 5 would be inserted into the
  // number already there.
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("5"));
  QTest::keyClick(field, Qt::Key_Return);
  // The typed 5 % is clamped to the 10 % minimum, and zoomTo maps that end of the range to scale
  // 0.1.
  EXPECT_DOUBLE_EQ(transform.state().size, 0.1);
  EXPECT_EQ(zoom().slider()->toolTip(), QStringLiteral("Zoom (%): 10.0%"));
  EXPECT_EQ(bakes, 1);
}

TEST_F(ZoomPanelTest, ResetAndStepButtonsFollowTheRange) {
  setCamera(1);
  EXPECT_FALSE(zoom().resetButton()->isEnabled());
  // This is 100.0001 %, off by 0.0001, which is above the reset threshold although the text still
  // reads 100.0%.
  setCamera(1.000001);
  EXPECT_TRUE(zoom().resetButton()->isEnabled());

  // The row's own step buttons and the number field's.
  for (ZoomPanelControls controls : {ZoomPanelControls::buttons, ZoomPanelControls::full}) {
    givenControls(controls);
    // Scale 10 is the 1000 % maximum, where one step up is clamped to the value itself and the
    // button is disabled.
    setCamera(10);
    EXPECT_FALSE(zoom().incrementButton()->isEnabled()) << int(controls);
    EXPECT_TRUE(zoom().decrementButton()->isEnabled()) << int(controls);
    setCamera(9.9);
    // A click on a disabled button does nothing, so the test stops here rather than fail later in
    // a misleading way.
    ASSERT_TRUE(zoom().incrementButton()->isEnabled()) << int(controls);
    QTest::mouseClick(zoom().incrementButton(), Qt::LeftButton);
    // From 990 % one step of 10 reaches 1000 %, for which zoomTo sets the limit itself; that
    // allows an exact comparison.
    EXPECT_EQ(transform.state().size, 10) << int(controls);
    EXPECT_FALSE(zoom().incrementButton()->isEnabled()) << int(controls);
  }
}

TEST_F(ZoomPanelTest, ControlsChooseTheRowParts) {
  struct Case {
    ZoomPanelControls controls;
    bool slider, input, stepButtons;
  } cases[] = {
      {ZoomPanelControls::full, true, true, true},
      {ZoomPanelControls::sliderAndInput, true, true, false},
      {ZoomPanelControls::inputAndButtons, false, true, true},
      {ZoomPanelControls::input, false, true, false},
      {ZoomPanelControls::sliderAndButtons, true, false, true},
      {ZoomPanelControls::slider, true, false, false},
      {ZoomPanelControls::buttons, false, false, true},
      {ZoomPanelControls::none_, false, false, false},
  };
  for (const Case& c : cases) {
    // A change of controls replaces both rows, so the row is fetched again through zoom() for each
    // check and no reference to it is kept.
    givenControls(c.controls);
    EXPECT_EQ(zoom().slider() != nullptr, c.slider) << int(c.controls);
    EXPECT_EQ(zoom().input() != nullptr, c.input) << int(c.controls);
    EXPECT_EQ(zoom().incrementButton() != nullptr, c.stepButtons) << int(c.controls);
    EXPECT_TRUE(zoom().resetButton()) << int(c.controls);
    EXPECT_EQ(panel->sizeHint().width(), ZoomPanel::panelWidth(c.controls)) << int(c.controls);
  }
  // The number field's box beside a slider: 65 % of the row less 40, within its limit.
  EXPECT_EQ(ZoomControlRow::inputBoxWidth(200, true), 104);
  // The same 104 exceeds the limit of 96 that holds without step buttons.
  EXPECT_EQ(ZoomControlRow::inputBoxWidth(200, false), 96);
  // (400 - 40) * 0.65 = 234 is cut to 180.
  EXPECT_EQ(ZoomControlRow::inputBoxWidth(400, true), 180);
  // (20 - 40) * 0.65 = -13 is raised to 0, so a narrow row doesn't produce a negative width.
  EXPECT_EQ(ZoomControlRow::inputBoxWidth(20, true), 0);
}

TEST_F(ZoomPanelTest, WhenRotatedTheRowStaysWhileItsSliderIsDraggedBackToZero) {
  EXPECT_EQ(panel->rotationRow(), nullptr);
  setCamera(1, 30 * std::numbers::pi / 180);
  ZoomControlRow* rotation = panel->rotationRow();
  ASSERT_TRUE(rotation);
  EXPECT_EQ(rotation->slider()->toolTip(), QStringLiteral("Rotation (\u00b0): 30.0\u00b0"));

  // Setting the slider down emits sliderPressed, which starts the drag and shows the value label,
  // as a mouse press would.
  rotation->slider()->setSliderDown(true);
  EXPECT_TRUE(rotation->valueLabel()->isVisible());
  // While the slider is held, this sends a change without its end: the camera turns, nothing is
  // baked, and the drag flag keeps the row shown at 0.
  rotation->slider()->setValue(0);
  EXPECT_NEAR(transform.state().rotation, 0, 1e-12);
  EXPECT_EQ(panel->rotationRow(), rotation);
  EXPECT_EQ(rotation->valueLabel()->text(), QStringLiteral("0.0\u00b0"));
  EXPECT_EQ(bakes, 0);
  // The release ends the change: it bakes once, clears the drag flag and lets the row disappear.
  rotation->slider()->setSliderDown(false);
  EXPECT_EQ(bakes, 1);
  EXPECT_EQ(panel->rotationRow(), nullptr);

  given([](const QuilletSettings& s) { return s.withRotationDisplay(RotationDisplay::always); });
  EXPECT_TRUE(panel->rotationRow());
  given([](const QuilletSettings& s) { return s.withRotationDisplay(RotationDisplay::hidden); });
  // A full radian of rotation doesn't bring the row back when the setting hides it.
  setCamera(1, 1);
  EXPECT_EQ(panel->rotationRow(), nullptr);
}

TEST_F(ZoomPanelTest, TakesNoSpaceWithTheInterfaceHiddenOrTheControlsOff) {
  EXPECT_TRUE(panel->takesSpace());
  input.toggleKeyboardHideUI();
  EXPECT_FALSE(panel->takesSpace());
  EXPECT_EQ(panel->sizeHint(), QSize(0, 0));
  input.exitHideUI();
  EXPECT_TRUE(panel->takesSpace());
  given([](const QuilletSettings& s) { return s.withCameraControlsVisibility(CameraControlsVisibility::hidden); });
  EXPECT_EQ(panel->sizeHint(), QSize(0, 0));

  using V = ZoomPanel::Visibility;
  EXPECT_TRUE(ZoomPanel::isShown(V{}));
  EXPECT_FALSE(ZoomPanel::isShown(V{.windowFullScreen = true}));
  EXPECT_FALSE(ZoomPanel::isShown(V{.embeddedFullScreen = true}));
  // A presentation is no editing state.
  EXPECT_FALSE(ZoomPanel::isShown(V{.loaded = false}));
}

TEST_F(ZoomPanelTest, TemporaryControlsFadeAfterTheQuietPeriodAndComeBackOnZoom) {
  EXPECT_FALSE(panel->fadingEnabled());
  // With the default visibility the compact layout alone decides about fading; `always` rules it
  // out and `temporary` turns it on.
  panel->setCompact(true);
  EXPECT_TRUE(panel->fadingEnabled());
  panel->setCompact(false);
  given([](const QuilletSettings& s) { return s.withCameraControlsVisibility(CameraControlsVisibility::always); });
  panel->setCompact(true);
  EXPECT_FALSE(panel->fadingEnabled());

  given([](const QuilletSettings& s) { return s.withCameraControlsVisibility(CameraControlsVisibility::temporary); });
  EXPECT_TRUE(panel->fadingEnabled());
  // A focused field keeps the card: the activated window gave the zoom field the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  // The long limit leaves room for the quiet period and the fade on a slow machine; the wait ends
  // as soon as the card is hidden.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->fadingView()->phase() == FadingView::Phase::hidden; }, 30000));
  // The mouse wheel zooms the camera: the card is back.
  setCamera(1.5);
  EXPECT_EQ(panel->fadingView()->phase(), FadingView::Phase::visible);
}

}  // namespace
}  // namespace quillet::test_support
