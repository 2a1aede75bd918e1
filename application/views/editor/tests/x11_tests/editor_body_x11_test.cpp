// The editor body in a real window on an X server: what the screen shows at
// the places the layout gave the tool bar and the zoom panel.

#include <application/services/tests/storage_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/chrome/edit_toolbar.h>
#include <application/views/editor/editor_body.h>
#include <application/views/editor/editor_page.h>
#include <application/views/editor/full_editor_runtime.h>
#include <application/views/editor/tests/editor_test_support.h>
#include <application/views/editor/zoom_panel.h>
#include <application/views/error/error_page.h>
#include <material_vireo/tests/x11_tests/x11_waits.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

QImage screenshot() {
  QProcess import;
  import.start(QStringLiteral("import"), {"-window", "root", "png:-"});
  import.waitForFinished(kX11Wait);
  return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

// The share of a widget's own pixels that the screen shows where it stands.
double shownShare(const QImage& screen, QWidget* widget) {
  const QImage own = widget->grab().toImage().scaled(widget->size());
  const QPoint origin = widget->mapToGlobal(QPoint());
  int same = 0;
  for (int y = 0; y < own.height(); ++y) {
    for (int x = 0; x < own.width(); ++x) {
      const QPoint at = origin + QPoint(x, y);
      if (!screen.rect().contains(at)) continue;
      const QColor a(own.pixel(x, y)), b(screen.pixel(at));
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24) ++same;
    }
  }
  return own.isNull() ? 0 : double(same) / (own.width() * own.height());
}

class EditorBodyX11Test : public NewEditorPageTest {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) GTEST_SKIP() << "import is not installed";
  }
};

TEST_F(EditorBodyX11Test, TheScreenShowsTheToolBarLeftAndTheZoomBottomRight) {
  given([](const QuilletSettings& s) {
    return s.withAutosave(false)
        .withNavigationRail(false)
        .withToolbarPosition(ToolbarPosition::left)
        .withZoomPosition(ZoomPosition::bottomRight);
  });
  ASSERT_TRUE(openNewPage({1000, 700}, kX11Wait));
  ASSERT_TRUE(page->toolbar());
  EditorBody& body = *page->body();
  EXPECT_EQ(page->toolbar()->mapTo(&body, QPoint()).x(), 0);

  QImage shot;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        shot = screenshot();
        // The zoom card's focused field blinks its caret and its edge is drawn by the card's frame, so a
        // little of it differs from its own grab.
        return !shot.isNull() && shownShare(shot, page->toolbar()) > 0.9 && shownShare(shot, page->zoomPanel()) > 0.85;
      },
      kX11Wait))
      << "tool bar " << shownShare(shot, page->toolbar()) << ", zoom " << shownShare(shot, page->zoomPanel());
  const QPoint zoomCorner =
      page->zoomPanel()->mapTo(&body, QPoint(page->zoomPanel()->width(), page->zoomPanel()->height()));
  EXPECT_EQ(zoomCorner, QPoint(body.width() - 8, body.height() - 8));
  if (const QByteArray dir = qgetenv("QUILLET_SCREENSHOT_DIR"); !dir.isEmpty())
    shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/editor_body.png"));
}

}  // namespace
}  // namespace quillet::test_support
