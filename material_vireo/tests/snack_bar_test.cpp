/*
 * Checks how a snack bar host queues messages, times them and places their bars. A host shows one
 * bar at a time in its area and starts a message's time when its bar appears, not when it is
 * queued. The fixture gives it a manual scheduler, so time moves only through advance and limits
 * can be tested to the millisecond. Bars are deleted later by the event loop, so checks for
 * leftover bars have to wait. The last test runs on real timers instead.
 */
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/snack_bar.h>

#include "kit_test_support.h"

#include <async_state/time/manual_scheduler.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

namespace quillet {
namespace {

using namespace std::chrono_literals;

SnackBarMessage message(const QString& text, std::chrono::milliseconds duration = 4s) {
  SnackBarMessage m;
  m.text = text;
  m.duration = duration;
  return m;
}

struct SnackBarFixture {
  test_support::KitApp app;
  ManualScheduler scheduler;  // outlives the window's host
  QWidget window;
  SnackBarHost* host = nullptr;
  explicit SnackBarFixture(bool show = true) {
    window.resize(800, 600);
    // The window owns the host. The host keeps using the scheduler passed here, so that has to
    // live longer.
    host = new SnackBarHost(&window, &scheduler);
    if (show) test_support::showActive(window);
  }
  QString shown() const { return host->current() ? host->current()->text() : QString(); }
  // Bars leave through deleteLater: none but the current one is left.
  bool onlyCurrentLeft() const { return window.findChildren<SnackBar*>().size() == (host->current() ? 1 : 0); }
};

// The second message lasts 2 s and waits through the first one's 4 s, so it would be over before
// it was seen if its time ran from the call to show.
TEST(SnackBarTest, MessagesTakeTurnsAtTheBottomEachForItsDuration) {
  SnackBarFixture f;
  f.host->show(message("Saved"));
  f.host->show(message("Copied to clipboard", 2s));
  EXPECT_EQ(f.shown(), "Saved");
  EXPECT_EQ(f.host->waiting(), 1u);
  SnackBar* bar = f.host->current();
  EXPECT_TRUE(bar->isVisible());
  // A gap of 12 below the bar, and one less because QRect::bottom() is the last row inside: 587.
  EXPECT_EQ(bar->geometry().bottom(), 600 - 12 - 1);
  // Odd widths cannot be centred exactly, so one pixel is allowed.
  EXPECT_LE(std::abs(bar->geometry().center().x() - 400), 1);
  EXPECT_GE(bar->height(), 48);
  // Above the window's content, also content added after it.
  auto* later = new QLabel("content", &f.window);
  later->setGeometry(f.window.rect());
  later->show();
  QWidget* top = f.window.childAt(bar->geometry().center());
  // childAt gives the deepest widget, which may be a child of the bar.
  EXPECT_TRUE(top == bar || bar->isAncestorOf(top));

  f.scheduler.advance(3999ms);
  EXPECT_EQ(f.shown(), "Saved");
  // Completes the 4 s exactly; one millisecond earlier the bar was still there.
  f.scheduler.advance(1ms);
  EXPECT_EQ(f.shown(), "Copied to clipboard");
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.onlyCurrentLeft(); }));
  f.scheduler.advance(2s);
  EXPECT_EQ(f.host->current(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.onlyCurrentLeft(); }));
  // A finished queue leaves no timer behind.
  EXPECT_EQ(f.scheduler.pendingCount(), 0u);
}

TEST(SnackBarTest, TheActionRunsOnceAndHidesItsMessage) {
  SnackBarFixture f;
  int runs = 0;
  SnackBarMessage undo = message("Deleted");
  undo.actionLabel = "Undo";
  // Calls show while its own message is being taken down, so the host has to accept a new message
  // in the middle of a change.
  undo.onAction = [&] {
    ++runs;
    f.host->show(message("Restored"));
  };
  f.host->show(undo);
  f.host->show(message("Next"));
  QAbstractButton* action = f.host->current()->actionButton();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "Undo");
  QTest::mouseClick(action, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  // The message the action gives comes after those already waiting.
  EXPECT_EQ(f.shown(), "Next");
  EXPECT_EQ(f.host->waiting(), 1u);
  EXPECT_EQ(f.host->current()->actionButton(), nullptr);
  f.scheduler.advance(4s);
  EXPECT_EQ(f.shown(), "Restored");
  // Takes the bar away before its time and without running an action, so the run count stays at 1.
  f.host->dismiss();
  EXPECT_EQ(f.host->current(), nullptr);
  EXPECT_EQ(runs, 1);
}

TEST(SnackBarTest, AMessageGivenWhileTheAreaIsHiddenWaitsForIt) {
  SnackBarFixture f(false);
  f.host->show(message("Some settings could not be read"));
  EXPECT_EQ(f.host->current(), nullptr);
  EXPECT_EQ(f.scheduler.pendingCount(), 0u);  // its time has not begun
  test_support::showActive(f.window);
  // The bar appears with the window, with no further call to the host, and then gets its full 4 s.
  EXPECT_EQ(f.shown(), "Some settings could not be read");
  EXPECT_TRUE(f.host->current()->isVisible());
  f.scheduler.advance(4s);
  EXPECT_EQ(f.host->current(), nullptr);
}

// A width or share that is set wins over the usual range: 0.1 of 800 gives 80, far below the 344
// of a short text. Long text stops at 672. The area limits all of them, with a gap of 12 on each
// side: 300 - 24 = 276, even for a fixed 500.
TEST(SnackBarTest, WidthsFollowTheMessageAndStayWithinTheArea) {
  SnackBarFixture f;
  struct Case {
    const char* name;
    int width;
    double share;
    QString text;
    int areaWidth;
    int expected;  // 0: between the widest and narrowest bars
  };
  const QString longText = QString("A rather long message that needs more than one line. ").repeated(4);
  for (const Case& c :
       {Case{"fixed", 300, 0, "Copied", 800, 300}, Case{"share", 0, 0.1, "Saved", 800, 80},
        Case{"short text", 0, 0, "Saved", 800, 344}, Case{"long text", 0, 0, longText, 800, 672},
        Case{"narrow area", 0, 0, longText, 300, 276}, Case{"fixed in a narrow area", 500, 0, "Copied", 300, 276}}) {
    SCOPED_TRACE(c.name);
    f.window.resize(c.areaWidth, 600);
    SnackBarMessage m = message(c.text);
    m.width = c.width;
    m.widthShare = c.share;
    f.host->show(m);
    SnackBar* bar = f.host->current();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), c.expected);
    EXPECT_TRUE(f.window.rect().contains(bar->geometry()));
    if (c.text == longText) {
      EXPECT_GT(bar->height(), 48);  // wrapped, not cut
    }
    // Clears the bar so that the next case is shown at once and not queued behind it.
    f.host->dismiss();
  }
  // A resize moves the bar on screen along.
  f.window.resize(800, 600);
  f.host->show(message("Saved"));
  f.window.resize(640, 480);
  // 480 - 12 - 1 = 467. The host may move the bar after the resize, so the check waits.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.host->current()->geometry().bottom() == 480 - 12 - 1; }));
}

TEST(SnackBarTest, ColoursAndTypeComeFromTheThemeOfTheArea) {
  SnackBarFixture f;
  VireoTheme theme = VireoTheme::fallback();
  // Colours set for this test alone, so a bar that ignored the theme of its area would be noticed.
  theme.scheme.inverseSurface = QColor(0x20, 0x30, 0x40);
  theme.scheme.onInverseSurface = QColor(0xF0, 0xE0, 0xD0);
  VireoTheme::apply(&f.window, theme);
  f.host->show(message("Saved"));
  SnackBar* bar = f.host->current();
  auto* label = bar->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), theme.scheme.onInverseSurface);
  EXPECT_EQ(label->font().pixelSize(), theme.font(TextStyle::bodyMedium).pixelSize());
  const QImage image = bar->grab().toImage();
  // Near the right edge at half height, clear of both the text and the corners, so the pixel is
  // plain background.
  EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() / 2), theme.scheme.inverseSurface);
}

TEST(SnackBarTest, ADialogIsAMessageAreaOfItsOwn) {
  SnackBarFixture f;
  QDialog dialog(&f.window);
  auto* inner = new QLabel("inside", &dialog);
  // The search for a host stops at the dialog's edge, although the dialog's parent window has one.
  EXPECT_EQ(SnackBarHost::of(inner), nullptr);
  EXPECT_EQ(SnackBarHost::of(&f.window), f.host);
  auto* child = new QLabel("page", &f.window);
  EXPECT_EQ(SnackBarHost::of(child), f.host);
  dialog.resize(400, 300);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The dialog has no host yet, so this call has to create one whose area is the dialog.
  showSnackBar(inner, "Copied to clipboard", 50);
  SnackBarHost* own = SnackBarHost::of(inner);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->area(), &dialog);
  EXPECT_EQ(own->current()->text(), "Copied to clipboard");
  EXPECT_EQ(f.host->current(), nullptr);
  // Without a scheduler of its own, the host times its messages on Qt's timers.
  EXPECT_TRUE(QTest::qWaitFor([&] { return own->current() == nullptr; }));
}

}  // namespace
}  // namespace quillet
