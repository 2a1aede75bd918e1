/*
 * Checks the placement arithmetic and argument decoding as plain functions, then creates real
 * widgets against a platform stub with a chosen scale. Only the last test needs a QApplication.
 */
#include <host/host_window.h>

#include <application/shell/window_platform.h>

#include <QApplication>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(HostWindowTest, TheWindowIsPlacedByTheMonitorScaleTruncated) {
  struct Case {
    double dpi;
    QRect expected;
  };
  // At 120 dpi the scale is 1.25, so 10 becomes 12.5 and is cut to 12; at 100 dpi, 1280 becomes
  // 1333.33 and is cut to 1333.
  for (const Case& c : {Case{96, {10, 10, 1280, 720}}, Case{144, {15, 15, 1920, 1080}}, Case{120, {12, 12, 1600, 900}},
                        Case{100, {10, 10, 1333, 750}}}) {
    EXPECT_EQ(scaledWindowRect({10, 10}, {1280, 720}, c.dpi / 96), c.expected) << c.dpi;
  }
}

TEST(HostWindowTest, ArgumentsAfterTheProgramNameArriveInOrderAndInvalidTextAsEmpty) {
  EXPECT_EQ(hostArguments({"quillet", "--path", "D:\\Notes", "drawing.qlet"}),
            (QStringList{"--path", "D:\\Notes", "drawing.qlet"}));
  // The bytes ff and fe never occur in UTF-8, so that argument ends up equal to the truly empty
  // one after it.
  EXPECT_EQ(hostArguments({"quillet", "my notes/ä.qlet", QByteArray("bad\xff\xfe", 5), ""}),
            (QStringList{"my notes/ä.qlet", "", ""}));
  EXPECT_TRUE(hostArguments({"quillet"}).isEmpty());
}

class FixedScalePlatform final : public WindowPlatform {
 public:
  explicit FixedScalePlatform(double scale) : scale_(scale) {}
  void setTitleBarBrightness(QWidget&, WindowBrightness) override {}
  WindowBrightness systemBrightness() const override { return WindowBrightness::light; }
  double windowScale(QPoint) const override { return scale_; }

 private:
  double scale_;
};

TEST(HostWindowTest, CreatesTheWindowHiddenWhereThePlatformPutsIt) {
  // QApplication keeps references to argc and argv, so they are static to outlive this test along
  // with the application.
  static int argc = 1;
  static char name[] = "host_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  FixedScalePlatform platform(1.5);
  HostWindow window(platform);
  ASSERT_TRUE(window.create(QStringLiteral("quillet"), {10, 10}, {1280, 720}));
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "quillet");
  EXPECT_EQ(window.geometry().size(), QSize(1920, 1080));
  // A scale of 0 makes the size 0 by 0, which create refuses.
  FixedScalePlatform broken(0);
  HostWindow none(broken);
  EXPECT_FALSE(none.create(QStringLiteral("quillet"), {10, 10}, {1280, 720}));
}

}  // namespace
}  // namespace quillet
