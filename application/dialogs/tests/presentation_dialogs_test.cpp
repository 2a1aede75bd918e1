// The small dialogs of presentations and the delete question: what each
// hands back for what the user did, and nothing for a cancel.

#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/presentation/keyframe_dialog.h>
#include <application/dialogs/presentation/transition_dialog.h>
#include <application/dialogs/presentation_dialog.h>
#include <application/renderers/tests/render_test_support.h>

#include <material_vireo/widgets/number_input.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

namespace quillet {
namespace {

// Each show function returns a coroutine that finishes when its dialog closes. run() drives one to
// its end through the buttons, while tests of a dialog's inner state build it on the stack and
// never show it.
class PresentationDialogsTest : public ::testing::Test {
 protected:
  PresentationDialogsTest() { test_support::ensureGuiApplication(); }
  // Delivers waiting dialog deletions while `window`, their parent, still exists.
  ~PresentationDialogsTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // Runs `show`, lets `act` work on the dialog once it is open, and gives its result.
  template <class Dialog, class Result>
  Result run(QCoro::Task<Result> showing, std::function<void(Dialog&)> act) {
    // The dialog of a run before is closed, only its deletion still waits.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A QCoro task starts running as soon as it is called, so by the time it is passed in here its
    // dialog already exists under the window. An older dialog left there could be found instead,
    // which is why pending deletions are flushed first.
    auto* dialog = window.findChild<Dialog*>();
    EXPECT_TRUE(dialog);
    // The action is only queued here and runs once waitFor spins the event loop. With the dialog
    // as context it is dropped if the dialog goes away first.
    if (dialog) QTimer::singleShot(0, dialog, [dialog, act] { act(*dialog); });
    // Blocks until the dialog has an answer, so `act` must end by closing it or the test would
    // never return.
    return QCoro::waitFor(std::move(showing));
  }
  static void press(QDialog& dialog, const char* name) { dialog.findChild<QPushButton*>(name)->click(); }
  // Setting the text from code does not count as finished editing. The focus-out event is sent by
  // hand, as the dialogs here are not shown and have no real focus to lose.
  static void type(NumberInput* input, const QString& text) {
    input->lineEdit()->setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(input->lineEdit(), &out);
  }

  QWidget window;
  // Pixel ratio 1, position (40, 30), zoom 2.5 and a rotation of 90 degrees: each value differs,
  // so a property taken from the wrong field would show.
  CameraTransform quarterTurn{1, QPointF(40, 30), 2.5, std::numbers::pi / 2, {}};
};

TEST_F(PresentationDialogsTest, OnlyYesLetsTheCallerDelete) {
  for (const char* answer : {"deleteYes", "deleteNo", ""}) {
    SCOPED_TRACE(answer);
    const bool confirmed = run<DeleteDialog>(confirmDelete(&window), [answer](DeleteDialog& dialog) {
      if (*answer)
        press(dialog, answer);
      else
        dialog.reject();  // Escape or a tap outside
    });
    // Dismissing the question without a button counts as a no.
    EXPECT_EQ(confirmed, std::string(answer) == "deleteYes");
  }
  DeleteDialog dialog(&window);
  EXPECT_TRUE(dialog.findChild<QLabel*>());
}

TEST_F(PresentationDialogsTest, TheControlsDialogReturnsTheChosenFullScreenOrNothing) {
  // The optional keeps two answers apart: a started presentation carries the state of the switch,
  // a cancelled one carries nothing, even if the switch was touched before.
  EXPECT_EQ(run<PresentationControlsDialog>(showPresentationControlsDialog(&window, false),
                                            [](PresentationControlsDialog& dialog) {
                                              dialog.fullScreenSwitch()->click();
                                              press(dialog, "start");
                                            }),
            std::optional<bool>(true));
  EXPECT_EQ(run<PresentationControlsDialog>(showPresentationControlsDialog(&window, true),
                                            [](PresentationControlsDialog& dialog) { press(dialog, "start"); }),
            std::optional<bool>(true));
  EXPECT_EQ(run<PresentationControlsDialog>(showPresentationControlsDialog(&window, false),
                                            [](PresentationControlsDialog& dialog) {
                                              dialog.fullScreenSwitch()->click();
                                              press(dialog, "cancel");
                                            }),
            std::nullopt);
}

TEST_F(PresentationDialogsTest, TheTransitionStartsWithinItsRangeAndSelectsTheMatchingChip) {
  // Durations are held between 0.1 and 10 seconds, so 20 becomes 10 and -3 becomes 0.1. The four
  // chips stand for 0.5, 1, 2 and 3 seconds; 1.5 is valid but matches none.
  const struct {
    double given, shown;
    int chip;  // -1: none selected
  } cases[] = {{0, 0.1, -1}, {20, 10, -1}, {-3, 0.1, -1}, {0.5, 0.5, 0},
               {1, 1, 1},    {2, 2, 2},    {3, 3, 3},     {1.5, 1.5, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    TransitionDurationDialog dialog(&window, c.given);
    EXPECT_DOUBLE_EQ(dialog.duration(), c.shown);
    // Comparing every chip with the expected index also proves that no second chip is checked; -1
    // equals no index, so all must be off.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.chips()[std::size_t(i)]->isChecked(), i == c.chip) << i;
  }
  {
    TransitionDurationDialog dialog(&window, 1);
    EXPECT_EQ(dialog.valueLine()->text(), "1.0s transition");
    // The slider counts whole tenths of a second: 37 is 3.7 s, and the 0.5 s chip below puts it
    // back to 5.
    dialog.slider()->setValue(37);
    EXPECT_DOUBLE_EQ(dialog.duration(), 3.7);
    EXPECT_EQ(dialog.valueLine()->text(), "3.7s transition");
    dialog.chips()[0]->click();
    EXPECT_DOUBLE_EQ(dialog.duration(), 0.5);
    EXPECT_EQ(dialog.slider()->value(), 5);
    EXPECT_EQ(dialog.chips()[0]->text(), "0.5s");
  }

  // Saving without touching anything returns the duration held to the range, not the 20 passed in.
  EXPECT_EQ(run<TransitionDurationDialog>(showTransitionDurationDialog(&window, 20),
                                          [](TransitionDurationDialog& d) { press(d, "save"); }),
            std::optional<double>(10));
  EXPECT_EQ(run<TransitionDurationDialog>(showTransitionDurationDialog(&window, 2),
                                          [](TransitionDurationDialog& d) {
                                            d.chips()[3]->click();
                                            press(d, "cancel");
                                          }),
            std::nullopt);
}

TEST_F(PresentationDialogsTest, SwitchingAPropertyOnTakesTheCameraAndOffDropsIt) {
  // An empty key has every property off. The camera only supplies the values a property takes when
  // it is switched on.
  KeyframeConfigurationDialog dialog(&window, AnimationKey(), quarterTurn);
  EXPECT_EQ(dialog.key(), AnimationKey());
  // The dialog itself is never shown, so isVisible() would be false for every child. isVisibleTo()
  // asks whether the slider would appear along with the dialog.
  EXPECT_FALSE(dialog.rotationSlider()->isVisibleTo(&dialog));

  dialog.rotationSwitch()->click();
  EXPECT_EQ(dialog.rotationLabel()->text(), QStringLiteral("90°"));
  EXPECT_DOUBLE_EQ(*dialog.key().cameraRotation(), std::numbers::pi / 2);
  // The slider works in whole degrees and the key in radians, so -45 is stored as minus a quarter
  // of pi.
  dialog.rotationSlider()->setValue(-45);
  EXPECT_EQ(dialog.rotationLabel()->text(), QStringLiteral("-45°"));
  EXPECT_DOUBLE_EQ(*dialog.key().cameraRotation(), -std::numbers::pi / 4);

  // Whatever was typed, a position switched off again is no position.
  dialog.positionSwitch()->click();
  EXPECT_EQ(dialog.key().cameraPosition(), QPointF(40, 30));
  // A comma is read as the decimal separator, and editing x leaves y at the camera's 30.
  type(dialog.xInput(), QStringLiteral("12,5"));
  EXPECT_EQ(dialog.key().cameraPosition(), QPointF(12.5, 30));
  dialog.positionSwitch()->click();
  EXPECT_FALSE(dialog.key().cameraPosition());

  dialog.zoomSwitch()->click();
  EXPECT_DOUBLE_EQ(*dialog.key().cameraZoom(), 2.5);
  // Typed zooms are held between 0.1 and 10, so 20 gives 10 and 0.01 gives 0.1.
  for (const auto& [typed, held] : {std::pair(QStringLiteral("20"), 10.0), std::pair(QStringLiteral("0.01"), 0.1)}) {
    type(dialog.zoomInput(), typed);
    EXPECT_DOUBLE_EQ(*dialog.key().cameraZoom(), held) << typed.toStdString();
  }

  dialog.breakpointSwitch()->click();
  EXPECT_TRUE(dialog.key().breakpoint());
  dialog.rotationSwitch()->click();
  EXPECT_FALSE(dialog.key().cameraRotation());
}

TEST_F(PresentationDialogsTest, TheKeyframeDialogStartsFromTheGivenKeyAndSavesOrReturnsNothing) {
  // The rotation of 4 radians is about 229.2 degrees, deliberately more than the slider can reach,
  // and the position is left out.
  const AnimationKey given({.cameraZoom = 3.0, .cameraRotation = 4.0, .breakpoint = true});
  {
    KeyframeConfigurationDialog dialog(&window, given, quarterTurn);
    EXPECT_TRUE(dialog.zoomSwitch()->isChecked());
    EXPECT_FALSE(dialog.positionSwitch()->isChecked());
    // A turn beyond half a turn reads as stored, with the thumb at the nearer end.
    EXPECT_EQ(dialog.rotationLabel()->text(), QStringLiteral("229°"));
    EXPECT_EQ(dialog.rotationSlider()->value(), 180);
    // The key must keep the stored 4 radians. Reading the rotation back from the slider would turn
    // it into 180 degrees just by opening the dialog.
    EXPECT_EQ(dialog.key(), given) << "opening changes nothing";
  }
  EXPECT_EQ(KeyframeConfigurationDialog::shownDegrees(std::numbers::pi * 0.5 / 180), 1) << "halves away from zero";
  EXPECT_EQ(KeyframeConfigurationDialog::shownDegrees(-std::numbers::pi * 0.5 / 180), -1);

  const auto saved = run<KeyframeConfigurationDialog>(showKeyframeConfigurationDialog(&window, given, quarterTurn),
                                                      [](KeyframeConfigurationDialog& dialog) {
                                                        dialog.breakpointSwitch()->click();
                                                        press(dialog, "save");
                                                      });
  // The breakpoint was on, so one click turns it off. Zoom and rotation have to come back exactly
  // as given, including the rotation the slider cannot show.
  EXPECT_EQ(saved, given.withBreakpoint(false));
  EXPECT_EQ(run<KeyframeConfigurationDialog>(showKeyframeConfigurationDialog(&window, given, quarterTurn),
                                             [](KeyframeConfigurationDialog& dialog) { press(dialog, "cancel"); }),
            std::nullopt);
}

}  // namespace
}  // namespace quillet
