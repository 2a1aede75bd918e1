/*
 * Checks how a dialog chooses between its full-screen and its windowed form, and how the name
 * dialog validates, accepts and cancels. The form depends on the window at the bottom of a chain
 * of dialogs, and the content builder is told the result. The name dialog tests share a fixture
 * with an active window, open the dialog, act on its field and buttons, and then read result() and
 * text().
 */
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/dialogs/responsive_dialog.h>

#include "kit_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quillet {
namespace {

TEST(ResponsiveDialogTest, FullScreenBelowTheBreakpoint) {
  test_support::KitApp app;
  for (const auto& [width, fullScreen] : {std::pair{599, true}, std::pair{600, false}}) {
    QWidget window;
    window.resize(width, 500);
    test_support::showActive(window);
    // Starts empty so that the comparison below also fails when the builder was never called.
    std::optional<bool> built;
    ResponsiveDialog dialog(&window, 600, [&](bool flag) {
      built = flag;
      return new QLabel("content");
    });
    dialog.show();
    EXPECT_EQ(dialog.isFullScreenForm(), fullScreen) << width;
    EXPECT_EQ(built, fullScreen) << width;
    if (fullScreen) {
      EXPECT_EQ(dialog.geometry(), window.geometry());
      EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    } else {
      // The windowed form leaves at least 80 pixels of the window's width free: at 600 the dialog
      // may be 520 wide at most.
      EXPECT_LE(dialog.width(), width - 80);
    }
  }
}

TEST(ResponsiveDialogTest, ADialogOverASmallDialogMeasuresTheWindowBeneath) {
  test_support::KitApp app;
  QWidget window;
  window.resize(1200, 800);
  test_support::showActive(window);
  ResponsiveDialog small(&window, 600, [](bool) { return new QLabel("small"); }, QSize(300, 200));
  small.show();
  // The direct parent is only 300 wide, below the breakpoint of 600. Measuring it would force full
  // screen; measuring the 1200 wide window beneath does not.
  ResponsiveDialog over(&small, 600, [](bool) { return new QLabel("over"); });
  over.show();
  EXPECT_FALSE(over.isFullScreenForm());
  EXPECT_EQ(ResponsiveDialog::screenRect(&small), window.geometry());
}

// The application comes first because the window member needs it while it is being constructed.
struct NameDialogFixture {
  test_support::KitApp app;
  QWidget window;
  NameDialogFixture() {
    window.resize(800, 600);
    test_support::showActive(window);
  }
};

TEST(NameDialogTest, AcceptsAnythingWithoutAValidator) {
  NameDialogFixture f;
  NameDialog dialog(&f.window, {});
  dialog.open();
  EXPECT_EQ(dialog.windowTitle(), "Please enter a name");
  EXPECT_EQ(dialog.field()->placeholderText(), "Name");
  EXPECT_EQ(dialog.submitButton()->text(), "Create");
  // With no validator even the empty text is accepted.
  dialog.submitButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.text(), "");
}

TEST(NameDialogTest, ChecksOnlyOnSubmitAndStaysOpenOnAnError) {
  NameDialogFixture f;
  QString seenInitial;
  // The validator is a factory: it is given the starting value once and returns the check that
  // runs on submit. Keeping the starting value lets an element keep its own name, since "taken" is
  // refused only if the dialog did not start with it.
  NameDialog dialog(&f.window, {.validator = [&](const QString& initial) -> TextCheck {
                                  seenInitial = initial;
                                  return [initial](const QString& text) -> std::optional<QString> {
                                    if (text.isEmpty()) return QStringLiteral("This value should not be empty");
                                    if (text == "taken" && text != initial)
                                      return QStringLiteral("This element already exists");
                                    return std::nullopt;
                                  };
                                },
                                .value = "draft",
                                .button = "Rename"});
  dialog.open();
  EXPECT_EQ(seenInitial, "draft");
  // Selecting the text first makes the keys replace "draft" instead of adding to it.
  dialog.field()->selectAll();
  QTest::keyClicks(dialog.field(), "taken");
  // The field already holds the refused name, yet no error shows until Return submits it.
  EXPECT_TRUE(dialog.errorLabel()->isHidden());
  QTest::keyClick(dialog.field(), Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.errorLabel()->isHidden());
  EXPECT_EQ(dialog.errorLabel()->text(), "This element already exists");
  // A refused submit is not final: the same dialog accepts the next text that passes the check.
  dialog.field()->setText("fresh");
  dialog.submitButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.text(), "fresh");
}

TEST(NameDialogTest, UntouchedValueIsReturnedAndCancelGivesNothing) {
  NameDialogFixture f;
  NameDialog dialog(&f.window, {.value = "Page 1"});
  dialog.open();
  dialog.submit();
  EXPECT_EQ(dialog.text(), "Page 1");
  NameDialog cancelled(&f.window, {.value = "x"});
  cancelled.open();
  // The outcome of a cancelled dialog is read from result(), not from the text.
  cancelled.findChild<QPushButton*>("cancel")->click();
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace quillet
