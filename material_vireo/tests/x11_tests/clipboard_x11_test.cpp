// The colour picker's copy and paste through the real X clipboard, read and
// written by xclip as another program would.
#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/tests/x11_tests/x11_waits.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ClipboardX11Test, CopiedColourIsReadByXclipAndPastedBack) {
  QWidget window;
  window.resize(1000, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kX11Wait));
  ColorPicker picker(&window, {.value = SRGBColor(0xFF12ab34)});
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, kX11Wait));
  picker.copyHex();

  // xclip asks our process for the selection, so the event loop must run meanwhile.
  QProcess read;
  read.start("xclip", {"-o", "-selection", "clipboard"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return read.state() == QProcess::NotRunning; }, kX11Wait));
  EXPECT_EQ(read.readAllStandardOutput(), "#12ab34");

  QProcess write;
  write.start("xclip", {"-i", "-selection", "clipboard"});
  ASSERT_TRUE(write.waitForStarted());
  write.write("  #00ff00 \n");
  write.closeWriteChannel();
  // xclip keeps serving the selection in the background once it owns it.
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text().contains("00ff00"); }, kX11Wait));
  picker.pasteHex();
  EXPECT_EQ(picker.color(), SRGBColor(0xFF00FF00));
  EXPECT_EQ(picker.hexField()->text(), "00ff00");
  write.kill();
  write.waitForFinished();
}

}  // namespace
}  // namespace quillet
