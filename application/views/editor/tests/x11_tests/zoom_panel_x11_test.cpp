// The zoom panel of a real editor page in a real window on an X server,
// clicked from outside by xdotool, on the display the server really has.

#include <application/views/editor/tests/editor_test_support.h>
#include <application/cubits/transform_cubit.h>
#include <application/services/tests/storage_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/editor/display_calibration.h>
#include <application/views/editor/editor_page.h>
#include <application/views/editor/full_editor_runtime.h>
#include <application/views/editor/zoom_control_row.h>
#include <application/views/editor/zoom_panel.h>
#include <application/views/error/error_page.h>
#include <material_vireo/tests/x11_tests/x11_waits.h>
#include <material_vireo/widgets/number_input.h>

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <any>

namespace quillet::test_support {
namespace {

// Clicks reach the page through the X server as real pointer events, so the window has to be
// exposed and the runtime started first, which openEditor waits for.
class ZoomPanelX11Test : public NewEditorPageTest {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
  }
  bool openEditor() { return openNewPage({1000, 700}, kX11Wait); }
  // A failed assertion here returns from click alone; the test goes on and its next wait then
  // fails too.
  static void click(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                 QStringLiteral("click"), QStringLiteral("1")}),
              0);
  }
};

TEST_F(ZoomPanelX11Test, AtADisplayZoomOfTwoResetShowsOneHundredPercentAtScaleTwo) {
  // The calibration the settings hold for the server's one screen of 1280 by 800.
  const QString screen = QStringLiteral("[\"windows\",0,1280.0,800.0,1.0,null,null]");
  // The settings are in place before the page is opened. Twice kUnitsPerMillimeter for this screen
  // gives a display zoom of 2.
  given([&](const QuilletSettings& s) {
    return s.withFlags({QStringLiteral("calibratedZoom")})
        .withUseCalibratedZoom(true)
        .withDisplayCalibrations({{screen, 2 * kUnitsPerMillimeter}});
  });
  ASSERT_TRUE(openEditor());
  ZoomPanel* panel = page->zoomPanel();
  // On a timeout this prints the key of the screen really found, to compare with the one given
  // above.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->displayZoom() == 2; }, kX11Wait))
      << readDisplayCalibrationProfile(*page).key.toStdString();
  QLineEdit* field = panel->zoomRow()->input()->lineEdit();
  // The field shows the scale divided by the display zoom: 1 / 2 is 50.0 percent.
  EXPECT_EQ(field->text(), QStringLiteral("50.0"));

  click(panel->valueButton());
  // The reset aims at 100 percent on the display, not at scale 1, so the scale becomes 2 and 2 / 2
  // reads 100.0.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->runtime()->transform().state().size == 2; }, kX11Wait))
      << page->runtime()->transform().state().size;
  EXPECT_EQ(field->text(), QStringLiteral("100.0"));
  // At 100 percent there is nothing left to reset.
  EXPECT_FALSE(panel->valueButton()->isEnabled());
}

}  // namespace
}  // namespace quillet::test_support
