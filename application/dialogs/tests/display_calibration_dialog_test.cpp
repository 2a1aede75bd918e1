/*
 * Checks the display calibration from the inside out: first the zoom and adjustment calculations,
 * then the dialog that feeds them from its fields, then the setting that opens the dialog and
 * stores its result. The 52.9 mm measurement, worth a zoom of about 1.0003, runs through all three
 * levels. The setting's tests replace the system services with a fixed report of metrics and work
 * asynchronously: they click, wait for the state or the dialog to follow, and only then check.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/dialogs/display_calibration_dialog.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/settings/display_calibration_setting.h>
#include <material_vireo/widgets/list_tile.h>
#include <tov_sysapi/native/clipboard_manager.h>
#include <tov_sysapi/native/sysapi.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using M = DisplayCalibrationMethod;

TEST(DisplayCalibrationZoomTest, EachMethodGivesItsZoomOnlyWithinTheRange) {
  struct Case {
    const char* what;
    DisplayCalibrationInput input;
    std::optional<double> zoom;
  };
  const auto adjust = [](const char* length, double zoom, double width = 400) {
    return DisplayCalibrationInput{
        .method = M::adjust, .knownLength = QString::fromLatin1(length), .adjustedZoom = zoom, .contentWidth = width};
  };
  const auto measure = [](const char* length, double width = 400) {
    return DisplayCalibrationInput{
        .method = M::measure, .measuredLength = QString::fromLatin1(length), .contentWidth = width};
  };
  const auto density = [](const char* ppi, double ratio) {
    return DisplayCalibrationInput{.method = M::displayData, .density = QString::fromLatin1(ppi), .devicePixelRatio = ratio};
  };
  // At zoom 1 a 50 mm line is 50 × 3.7795 = 188.98 pixels long, so a width of 400 holds it up to a
  // zoom of 400 / 188.98 = 2.117, and an adjustment of 5 comes back as that. A measured line is
  // 200 pixels, or the content's width if that is less: 200 / (52.9 × 3.7795) = 1.0003, while 2 mm
  // would give 26.5, above the limit of 10. A density is divided by 96 and by the pixel ratio: 144
  // / (96 × 1.5) = 1.
  const Case cases[] = {
      {"the starting adjustment", adjust("50", 1), 1.0},
      {"adjusted beyond the line's room", adjust("50", 5), 400 / (50 * 3.7795275590551185)},
      {"a length that does not fit", adjust("2000", 1), std::nullopt},
      {"no length", adjust("0", 1), std::nullopt},
      {"a negative length", adjust("-5", 1), std::nullopt},
      {"letters", adjust("abc", 1), std::nullopt},
      {"52.9 mm measured", measure("52.9"), 200 / (52.9 * 3.7795275590551185)},
      {"a decimal comma", measure("52,9"), 200 / (52.9 * 3.7795275590551185)},
      {"a narrow content measures its own width", measure("26.45", 100), 100 / (26.45 * 3.7795275590551185)},
      {"2 mm is beyond 10", measure("2"), std::nullopt},
      {"nothing measured", measure(""), std::nullopt},
      {"96 ppi at ratio 1", density("96", 1), 1.0},
      {"144 ppi at ratio 1.5", density("144", 1.5), 1.0},
      {"no density", density("", 1), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> zoom = displayCalibrationZoom(c.input);
    // Stops the test on a mismatch, because the comparison below reads c.zoom and would otherwise
    // dereference an empty optional.
    ASSERT_EQ(zoom.has_value(), c.zoom.has_value()) << c.what;
    if (zoom) {
      EXPECT_NEAR(*zoom, *c.zoom, 1e-12) << c.what;
    }
  }
  EXPECT_NEAR(*displayCalibrationZoom(measure("52.9")), 1.0003, 1e-4);
}

TEST(DisplayCalibrationZoomTest, TheAdjustmentLineFitsItsWidth) {
  const CalibrationAdjustment start = calibrationAdjustment(QStringLiteral("50"), 1, 400);
  EXPECT_TRUE(start.usable);
  EXPECT_NEAR(start.largestZoom, 2.117, 1e-3);
  EXPECT_NEAR(start.lineLength, 188.98, 1e-2);
  // A zoom of 12 is brought down to the largest one that still fits, not rejected.
  EXPECT_NEAR(calibrationAdjustment(QStringLiteral("50"), 12, 400).zoom, start.largestZoom, 1e-12);
  // 2000 mm would fit into 400 pixels only at a zoom of about 0.053. That is not usable, and the
  // result falls back to a largest zoom of 10 and a line of 200 pixels.
  const CalibrationAdjustment tooLong = calibrationAdjustment(QStringLiteral("2000"), 1, 400);
  EXPECT_FALSE(tooLong.usable);
  EXPECT_EQ(tooLong.largestZoom, 10);
  EXPECT_EQ(tooLong.lineLength, 200);
}

class DisplayCalibrationDialogTest : public test_support::SettingsCubitTest {
 protected:
  // Held by the fixture so that it outlives the widgets: a test's locals and a derived fixture's
  // window are destroyed before it.
  test_support::WidgetApplication app;
};

TEST_F(DisplayCalibrationDialogTest, FieldsShowTheirErrorsAndSaveFollowsTheInput) {
  QWidget window;
  window.show();
  DisplayCalibrationDialog dialog(12.0, std::nullopt, &window);
  dialog.show();
  // The density that belongs to the starting zoom.
  EXPECT_EQ(dialog.densityField()->text(), QStringLiteral("%1").arg(12 * 96 * window.devicePixelRatioF(), 0, 'f', 1));
  // The adjustment starts at 10, held to what the 50 mm line leaves room for.
  EXPECT_NEAR(*dialog.zoom(), 400 / (50 * 3.7795275590551185), 1e-9);
  // The zoom already sits at its upper limit, so only the way down is open; one click moves it by
  // 0.001.
  EXPECT_FALSE(dialog.zoomInButton()->isEnabled());
  EXPECT_TRUE(dialog.zoomOutButton()->isEnabled());
  dialog.zoomOutButton()->click();
  EXPECT_NEAR(*dialog.zoom(), 400 / (50 * 3.7795275590551185) - 0.001, 1e-9);

  dialog.knownLengthField()->setText(QStringLiteral("2000"));
  EXPECT_TRUE(dialog.adjustError()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.adjustmentSlider()->isEnabled());
  EXPECT_FALSE(dialog.zoomInButton()->isEnabled());
  EXPECT_FALSE(dialog.zoomOutButton()->isEnabled());
  EXPECT_EQ(dialog.adjustRuler()->width(), 200);
  EXPECT_FALSE(dialog.saveButton()->isEnabled());

  // Index 1 is the measuring method. Its field starts empty, which blocks saving without counting
  // as an error; 2 mm is an error, since it needs a zoom above 10.
  dialog.methodBox()->setCurrentIndex(1);
  EXPECT_FALSE(dialog.measureError()->isVisibleTo(&dialog));  // empty: no error
  EXPECT_FALSE(dialog.saveButton()->isEnabled());
  dialog.measuredLengthField()->setText(QStringLiteral("2"));
  EXPECT_TRUE(dialog.measureError()->isVisibleTo(&dialog));
  QTest::keyClick(dialog.measuredLengthField(), Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());  // nothing to save
  dialog.measuredLengthField()->setText(QStringLiteral("52,9"));
  EXPECT_FALSE(dialog.measureError()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.saveButton()->isEnabled());
  QTest::keyClick(dialog.measuredLengthField(), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_NEAR(*dialog.zoom(), 1.0003, 1e-4);
}

TEST_F(DisplayCalibrationDialogTest, OpensAsTheProgramsOwnDialogWithNothingOfItCut) {
  QWidget window;
  window.resize(1280, 720);
  window.show();
  DisplayCalibrationDialog dialog(1.0, std::nullopt, &window);
  dialog.show();
  // No frame of the window manager's: the program draws its own surface.
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width());
  // The reference line's end, the slider's "+" and Save lie inside it.
  for (QWidget* part : std::initializer_list<QWidget*>{dialog.adjustRuler(), dialog.zoomInButton(), dialog.saveButton()}) {
    // Maps the part into the dialog's coordinates, as its own position is relative to its direct
    // parent and would not show a cut at the dialog's edge.
    const QRect inDialog(part->mapTo(&dialog, QPoint()), part->size());
    EXPECT_TRUE(dialog.rect().contains(inDialog)) << part->objectName().toStdString();
  }
}

TEST_F(DisplayCalibrationDialogTest, WithoutAStartTheDensityIsEmptyAndTheMetricsFillIt) {
  DisplayCalibrationDialog plain(std::nullopt, std::nullopt);
  plain.show();
  EXPECT_EQ(plain.densityField()->text(), QString());
  EXPECT_EQ(*plain.zoom(), 1.0);
  DisplayCalibrationDialog measured(std::nullopt, DisplayMetrics::create(96, 150));
  // The two densities are joined by their geometric mean: the root of 96 × 150 is 120, where the
  // plain average would be 123.
  EXPECT_EQ(measured.densityField()->text(), QStringLiteral("120.0"));
}

// The system services report these metrics, or none.
class FixedMetricsPlatform final : public SysAPIPlatform {
 public:
  explicit FixedMetricsPlatform(std::optional<DisplayMetrics> metrics) : metrics_(std::move(metrics)) {}
  QCoro::Task<std::optional<DisplayMetrics>> getNativeDisplayMetrics() override { co_return metrics_; }
  std::unique_ptr<ClipboardManager> getClipboardManager() override { return nullptr; }

 private:
  std::optional<DisplayMetrics> metrics_;
};

class DisplayCalibrationSettingTest : public DisplayCalibrationDialogTest {
 protected:
  DisplayCalibrationSettingTest() {
    window.resize(500, 400);
    window.show();
  }
  // The platform is set for the whole process; without this the next test would start with this
  // one's metrics.
  ~DisplayCalibrationSettingTest() override { SysAPI::setPlatformForTesting(nullptr); }

  // Order matters: the platform and the experiment's flag are in place before the widget is built,
  // since without the flag it stays hidden and has no profile. The profile arrives later, hence
  // the wait, checked with EXPECT because ASSERT needs a function returning void. The window owns
  // the widget, so the returned reference lasts as long as the fixture's window.
  DisplayCalibrationSetting& make(std::optional<DisplayMetrics> metrics) {
    SysAPI::setPlatformForTesting(std::make_unique<FixedMetricsPlatform>(std::move(metrics)));
    finish(cubit->addFlag(QStringLiteral("calibratedZoom")));
    setting = new DisplayCalibrationSetting(*cubit, true, true, &window);
    setting->show();
    EXPECT_TRUE(QTest::qWaitFor([this] { return setting->profile().has_value(); }, 2000));
    return *setting;
  }
  // Searches anew on each call, as a later click may open another dialog; the visibility test
  // skips one that is closed but not yet deleted. Null when none is open.
  DisplayCalibrationDialog* dialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<DisplayCalibrationDialog*>(w); d && d->isVisible()) return d;
    }
    return nullptr;
  }

  QWidget window;
  DisplayCalibrationSetting* setting = nullptr;
};

TEST_F(DisplayCalibrationSettingTest, NothingShowsWithoutTheExperiment) {
  DisplayCalibrationSetting hidden(*cubit, true, true, &window);
  EXPECT_FALSE(hidden.isVisibleTo(&window));
  EXPECT_FALSE(hidden.profile().has_value());
}

TEST_F(DisplayCalibrationSettingTest, AReportedDensityTurnsTheZoomOnWithoutADialog) {
  DisplayCalibrationSetting& s = make(DisplayMetrics::create(144, 144));
  // 144 / 96 = 1.5, divided by the pixel ratio: 1.5 at a ratio of 1, 0.75 at a ratio of 2.
  ASSERT_NEAR(*s.profile()->automaticZoom(), 1.5 / window.devicePixelRatioF(), 1e-9);
  s.switchButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return cubit->state().useCalibratedZoom(); }, 2000));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(reread().useCalibratedZoom());
  // Off never asks.
  s.switchButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !cubit->state().useCalibratedZoom(); }, 2000));
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(DisplayCalibrationSettingTest, WithoutMetricsTheSwitchCalibratesFirstAndACancelLeavesItOff) {
  DisplayCalibrationSetting& s = make(std::nullopt);
  EXPECT_FALSE(s.resetButton()->isVisibleTo(&s));
  s.switchButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 2000));
  dialog()->reject();
  // Lets the setting handle the cancel before the checks; looked at straight after reject(), the
  // switch state would prove nothing.
  QTest::qWait(0);
  scheduler.runDue();
  EXPECT_FALSE(cubit->state().useCalibratedZoom());
  EXPECT_FALSE(s.switchButton()->isChecked());

  // Measured and saved, the switch goes on and the display has a calibration.
  s.switchButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 2000));
  dialog()->methodBox()->setCurrentIndex(1);
  dialog()->measuredLengthField()->setText(QStringLiteral("52.9"));
  dialog()->saveButton()->click();
  // The scheduler runs inside the wait because work may be queued only after a turn of the event
  // loop.
  ASSERT_TRUE(QTest::qWaitFor([this] { scheduler.runDue(); return cubit->state().useCalibratedZoom(); }, 2000));
  const std::optional<double> stored = reread().getDisplayCalibration(s.profile()->key);
  ASSERT_TRUE(stored.has_value());
  EXPECT_NEAR(*stored, 1.0003, 1e-4);
  EXPECT_TRUE(s.resetButton()->isVisibleTo(&s));

  // A calibration of another display shows no reset here; the reset forgets this one's.
  s.resetButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { scheduler.runDue(); return !cubit->state().getDisplayCalibration(s.profile()->key); }, 2000));
  EXPECT_FALSE(s.resetButton()->isVisibleTo(&s));
  // Forgetting the calibration leaves the calibrated zoom switched on.
  EXPECT_TRUE(cubit->state().useCalibratedZoom());
  finish(cubit->changeDisplayCalibration(QStringLiteral("[\"windows\",7]"), 1.2));
  EXPECT_FALSE(s.resetButton()->isVisibleTo(&s));
}

}  // namespace
}  // namespace quillet
