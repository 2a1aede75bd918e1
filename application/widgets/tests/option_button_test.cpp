/*
 * Checks the animation and gestures of an option button, and a view that hides its child after a
 * quiet period. Both depend on timers, so the tests mostly wait for a state with a generous limit
 * instead of sleeping for a fixed time. The fading tests share a fixture whose window has a second
 * line edit, which holds the focus while the view is meant to fade. Activity, a changed value or
 * the child's focus brings the view back or keeps it visible.
 */
#include <application/widgets/fading_view.h>
#include <application/widgets/option_button.h>

#include <material_vireo/look/material_style.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// QApplication keeps references to argc and argv for its whole life, hence the statics. Later
// calls return the same object, which is not deleted at exit.
QApplication& app() {
  static int argc = 1;
  static char name[] = "application_widget_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Has to be the first local or member, so that the application exists before the widgets declared
// after it.
struct AppFirst {
  AppFirst() { app(); }
};

TEST(OptionButtonTest, ExpandingWidensTheBorderWithinTheAnimation) {
  AppFirst first;
  OptionButton button("Pen", QIcon());
  button.resize(48, 48);
  button.show();
  button.setHighlighted(true);
  EXPECT_EQ(button.borderWidth(), 0);  // a hairline, no margin
  button.setExpanded(true);
  EXPECT_TRUE(button.isAnimating());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button.isAnimating(); }, 1000));
  EXPECT_EQ(button.borderWidth(), 2);
  button.setOutlined(true);  // the outline alone does not animate
  EXPECT_FALSE(button.isAnimating());
  button.setExpanded(false);
  EXPECT_TRUE(button.isAnimating());

  OptionButton startsExpanded("Pen", QIcon());
  startsExpanded.setExpanded(true);
  // Expanding a button that has not been shown jumps straight to the end value 1, with no event
  // loop needed.
  EXPECT_EQ(startsExpanded.animationValue(), 1);
}

TEST(OptionButtonTest, GesturesGoToTheirSignals) {
  AppFirst first;
  OptionButton button("Pen", QIcon());
  button.resize(48, 48);
  button.show();
  QSignalSpy clicked(&button, &QAbstractButton::clicked), secondary(&button, &OptionButton::secondaryPressed),
      doubled(&button, &OptionButton::doublePressed);
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::RightButton);
  QTest::mouseDClick(&button, Qt::LeftButton);
  // Only a lower bound, because mouseDClick also sends ordinary presses and releases that can
  // count as clicks.
  EXPECT_GE(clicked.size(), 1);
  EXPECT_EQ(secondary.size(), 1);
  EXPECT_EQ(doubled.size(), 1);

  QSignalSpy longPressed(&button, &OptionButton::longPressed);
  const int clicksBefore = int(clicked.size());
  QTest::mousePress(&button, Qt::LeftButton);
  // Waiting on the signal, not a fixed delay, keeps the test independent of load.
  EXPECT_TRUE(QTest::qWaitFor([&] { return longPressed.size() == 1; },
                              QGuiApplication::styleHints()->mousePressAndHoldInterval() + 10000));
  QTest::mouseRelease(&button, Qt::LeftButton);
  EXPECT_EQ(longPressed.size(), 1);
  // The release that ends a long press must not add a click to the count taken before it.
  EXPECT_EQ(clicked.size(), clicksBefore);
}

// The plain line edit is added first and is a direct child of the window, so findChild returns it
// and not the one inside the view. It gets the focus because a focused child would keep the view
// from hiding.
struct FadingFixture {
  AppFirst first;
  QWidget window;
  QLineEdit* field = new QLineEdit;
  FadingView* view;
  FadingFixture() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLineEdit(&window));
    view = new FadingView(field, 60, 30, &window);
    layout->addWidget(view);
    window.show();
    // Focus only takes effect in the active window, so the window is activated before setFocus().
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    window.findChild<QLineEdit*>()->setFocus();
  }
};

TEST(FadingViewTest, FadesOutHidesAndComesBackOnAChangedValue) {
  FadingFixture f;
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.view->phase() == FadingView::Phase::hidden; }, 2000));
  EXPECT_FALSE(f.field->isVisible());
  f.view->setFading(true, QVariant());  // equal inputs: nothing
  EXPECT_EQ(f.view->phase(), FadingView::Phase::hidden);
  f.view->setFading(true, 2.0);
  // Checked without running the event loop: a changed value must show the view at once, not
  // through a fade in.
  EXPECT_EQ(f.view->phase(), FadingView::Phase::visible);
  EXPECT_TRUE(f.field->isVisible());
  EXPECT_FALSE(f.field->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(FadingViewTest, DisabledOrFocusedChildStaysVisible) {
  FadingFixture f;
  f.view->setFading(false, QVariant());
  EXPECT_FALSE(f.view->isHidePending()) << "disabled, nothing is left to hide it";
  EXPECT_EQ(f.view->phase(), FadingView::Phase::visible);
  f.field->setFocus();
  f.view->setFading(true, QVariant());
  EXPECT_TRUE(f.field->hasFocus());
  EXPECT_FALSE(f.view->isHidePending()) << "its child has the focus";
  EXPECT_EQ(f.view->phase(), FadingView::Phase::visible);
  f.window.findChildren<QLineEdit*>().front()->setFocus();  // focus leaves: the quiet period starts
  EXPECT_TRUE(f.view->isHidePending());
  // Accepts any phase after visible, since the wait may first look during the fade or after it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.view->phase() != FadingView::Phase::visible; }, 2000));
}

TEST(FadingViewTest, DisposedDuringTheQuietPeriodFiresNothing) {
  FadingFixture f;
  f.view->setFading(true, 1.0);  // back, and the quiet period starts again
  ASSERT_TRUE(f.view->isHidePending());
  // Restricted to direct children, so that a timer inside a nested widget is not picked up. The
  // QPointer turns null when the timer is destroyed.
  QPointer<QTimer> hideTimer = f.view->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_TRUE(hideTimer && hideTimer->isActive());
  delete f.view;
  EXPECT_TRUE(hideTimer.isNull()) << "the quiet period's timer went with the view";
  // What the view listened to goes on: focus changes and presses reach no
  // deleted view (the sanitized build would report it).
  auto* other = f.window.findChild<QLineEdit*>();
  // Clearing first makes the next line a real focus change even if this field already had the
  // focus.
  other->clearFocus();
  other->setFocus();
  QTest::mouseClick(other, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(other->hasFocus());
}

}  // namespace
}  // namespace quillet
