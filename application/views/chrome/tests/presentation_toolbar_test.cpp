// The presentation option bar over a real bloc: its edits, their undo steps
// and what it reads of the document before each one.

#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/presentation/keyframe_dialog.h>
#include <application/dialogs/presentation/transition_dialog.h>
#include <application/dialogs/presentation_dialog.h>
#include <application/helpers/presentation_slides.h>
#include <application/views/chrome/presentation_timeline_view.h>
#include <application/views/chrome/presentation_toolbar_view.h>
#include <application/views/chrome/tests/chrome_test_support.h>

#include <material_vireo/dialogs/name_dialog.h>
#include <quillet_api/models/export/export_preset.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <numbers>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

using namespace std::chrono_literals;

// The breakpoint is what makes a key a slide; the zoom tells the slides apart in the checks.
AnimationKey slide(double zoom) { return AnimationKey({.cameraZoom = zoom, .breakpoint = true}); }

// Slides at 0 and 8 with a plain key at 4 between them. The last key sits at 8 and the track ends
// at 10, which leaves room to shorten it by two frames.
AnimationTrack talk() {
  return AnimationTrack({.name = "Talk",
                         .keys = {{0, slide(1)}, {4, AnimationKey({.cameraZoom = 2.0})}, {8, slide(3)}},
                         .duration = 10,
                         .fps = 24});
}

// With a width of 100 and the top at 0, the centre lies at x + 50.
Area area(QString name, double x) { return Area({.name = std::move(name), .width = 100, .height = 50, .position = QPointF(x, 0)}); }

// Puts the bar over a page with one layer and swaps its callbacks for recorders, so a test can
// read the stored track, the names handed out and the window switches separately.
class PresentationToolbarTest : public ChromeFixture {
 protected:
  // The camera stands still at position (5, 5), zoom 2 and rotation 0, the values that later
  // checks expect wherever a key sets none of its own.
  void openWith(DocumentPage page) {
    open({{"Page", page.withLayers({layerOf("l")})}});
    auto bar = std::make_shared<PresentationToolbar>();
    bar->animation = QStringLiteral("Talk");
    bar->camera = [] { return CameraTransform{1, QPointF(5, 5), 2, 0, {}}; };
    bar->onAnimationChanged = [this](std::optional<QString> name) { chosen.push_back(name); };
    bar->isFullScreen = [this] { return fullScreen; };
    bar->setFullScreen = [this](bool on) { fullScreen = on, ++fullScreenSwitches; };
    view = std::make_unique<PresentationToolbarView>(bar, OptionBarContext{.bloc = bloc.get()});
    view->resize(800, 600);
  }
  std::optional<AnimationTrack> stored(const QString& name = "Talk") { return page().getAnimation(name); }
  // Settles, moves the scheduler's clock on by 100 ms for work waiting on it, then settles once
  // more for what that work sets off.
  void undo() {
    bloc->sendUndo();
    settle();
    scheduler.advance(100ms);
    settle();
  }

  // Presses a button of the bar's open dialog and lets what follows run.
  template <class Dialog>
  void answer(const char* button, const std::function<void(Dialog&)>& before = {}) {
    auto* dialog = view->findChild<Dialog*>();
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(dialog);
    if (before) before(*dialog);
    // The dialog's type depends on the template parameter, so the extra keyword is needed for the
    // angle bracket to be read as an argument list.
    dialog->template findChild<QPushButton*>(button)->click();
    QCoreApplication::processEvents();
    settle();
    // Removes the answered dialog, so the next search under the view cannot find it in place of a
    // newly opened one.
    delete dialog;
  }

  std::unique_ptr<PresentationToolbarView> view;
  std::vector<std::optional<QString>> chosen;
  bool fullScreen = false;
  // Counts calls, since the flag alone cannot tell a call that repeats the present value from no
  // call.
  int fullScreenSwitches = 0;
};

TEST_F(PresentationToolbarTest, EveryEditStartsFromTheTrackAsTheDocumentHoldsIt) {
  openWith(DocumentPage({.animations = {talk()}}));
  view->addSlide();
  settle();
  EXPECT_EQ(presentationSlideFrames(*stored()), (std::vector<std::int64_t>{0, 8, 16}));
  EXPECT_EQ(bloc->undoCount(), 1u);
  EXPECT_EQ(view->frame(), 8);

  undo();
  // Compares the whole track, not just its slide frames.
  ASSERT_EQ(*stored(), talk());
  // The undone slide stays undone: the next edit works on the undone track.
  view->addSlide();
  settle();
  // The new slide lands 24 frames, one second at this rate, past the last one: 8 + 24 = 32. A bar
  // that had kept its own copy of the track would still carry the undone slide at 16.
  EXPECT_EQ(presentationSlideFrames(*stored()), (std::vector<std::int64_t>{0, 8, 32}));

  // A change made elsewhere is kept by the bar's next edit.
  const AnimationTrack elsewhere = stored()->withFps(12);
  // Goes straight to the document, past the bar, so the bar can learn of the new rate only by
  // reading the track again.
  add(AnimationUpdated({.name = "Talk", .animation = elsewhere}));
  settle();
  // Frame 4 holds the plain key, which the marker turns into a slide.
  view->setFrame(4);
  view->toggleSlideMarker();
  settle();
  EXPECT_EQ(stored()->fps(), 12);
  EXPECT_TRUE(stored()->keys().find(4)->breakpoint());
}

TEST_F(PresentationToolbarTest, DeletingTheFirstSlideKeepsEveryFrameAtZeroOrLater) {
  openWith(DocumentPage({.animations = {talk()}}));
  view->setFrame(0);
  view->deleteSlide();
  answer<RemoveDialog>("removeCancel");
  EXPECT_EQ(*stored(), talk()) << "Cancel keeps the slide";
  view->deleteSlide();
  answer<RemoveDialog>("removeDelete");
  // The plain key at 4 goes together with slide 0, and the slide at 8 moves up by 8 frames. One
  // key is left, at 0, with the zoom of 3 it had before.
  const AnimationTrack after = *stored();
  EXPECT_EQ(presentationSlideFrames(after), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(after.keys().size(), 1u);
  EXPECT_EQ(after.keys().find(0)->cameraZoom(), 3.0);
  EXPECT_EQ(view->frame(), 0);
  // The deletion is one step; the cancelled dialog added none.
  EXPECT_EQ(bloc->undoCount(), 1u);
}

TEST_F(PresentationToolbarTest, SlidesFromAreasMakeANewTrackWithASlideEach) {
  openWith(DocumentPage({.areas = {area("One", 0), area("Two", 200), area("Three", 400)}}));
  view->createSlidesFromAreas();
  settle();
  const auto made = stored("Presentation");
  ASSERT_TRUE(made);
  // Three areas give three slides 24 frames apart, and the track ends exactly on the last one.
  EXPECT_EQ(presentationSlideFrames(*made), (std::vector<std::int64_t>{0, 24, 48}));
  EXPECT_EQ(made->duration(), 48);
  // Stops here when no name was reported, because back() on an empty vector is undefined.
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(chosen.back(), "Presentation");
  // Each slide shows its area whole: the second one's centre is the view's.
  const AnimationKey& second = *made->keys().find(24);
  const QSizeF window(view->window()->size());
  // The key's position is the view's left edge, so half the window's width divided by the zoom
  // leads to the centre. The area starts at 200 and is 100 wide: 200 + 50 = 250.
  EXPECT_NEAR(second.cameraPosition()->x() + window.width() / 2 / *second.cameraZoom(), 250, 1e-6);

  // The first name is taken by now, so the next track gets a number.
  view->createQuickPresentation();
  settle();
  EXPECT_TRUE(stored("Presentation 2"));
}

TEST_F(PresentationToolbarTest, TheKeyframeDialogStoresItsKeyIntoTheTrackAsItIsWhenItCloses) {
  openWith(DocumentPage({.animations = {talk()}}));
  view->setFrame(4);
  view->configureKeyframe();
  // A change made while the dialog is open is kept.
  add(AnimationUpdated({.name = "Talk", .animation = stored()->withFps(12)}));
  settle();
  answer<KeyframeConfigurationDialog>("save", [](KeyframeConfigurationDialog& dialog) {
    dialog.breakpointSwitch()->click();
    dialog.rotationSwitch()->click();
  });
  // The key held only a zoom. Switching the rotation on gives it 0.0, while the position stays
  // unset because its switch was not touched.
  EXPECT_EQ(*stored()->keys().find(4), AnimationKey({.cameraZoom = 2.0, .cameraRotation = 0.0, .breakpoint = true}));
  EXPECT_EQ(stored()->fps(), 12);
  EXPECT_EQ(bloc->undoCount(), 2u) << "the peer's change and the dialog's, one step each";

  view->configureKeyframe();
  answer<KeyframeConfigurationDialog>("cancel", [](KeyframeConfigurationDialog& dialog) {
    dialog.zoomSwitch()->click();
  });
  EXPECT_EQ(bloc->undoCount(), 2u) << "a cancel sends nothing";
}

TEST_F(PresentationToolbarTest, TheTransitionAndStartDialogsApplyOnlyWhatTheyReturn) {
  openWith(DocumentPage({.animations = {talk()}}));
  view->setFrame(0);
  view->editTransitionDuration();
  answer<TransitionDurationDialog>("save", [](TransitionDurationDialog& dialog) { dialog.chips()[2]->click(); });
  // The current frame is 0, so the gap after slide 0 is the one that changes: 2 × 24 = 48, which
  // moves the slide from 8 to 48.
  EXPECT_EQ(presentationSlideFrames(*stored()), (std::vector<std::int64_t>{0, 48})) << "2 s at 24 frames a second";

  view->askToStart();
  answer<PresentationControlsDialog>("cancel");
  // Cancelling must leave both the document's state and the window alone.
  EXPECT_EQ(bloc->state()->kind(), DocumentState::Kind::editing);
  EXPECT_EQ(fullScreenSwitches, 0);

  view->askToStart();
  answer<PresentationControlsDialog>("start", [](PresentationControlsDialog& dialog) {
    dialog.fullScreenSwitch()->click();  // stay in the window
    dialog.fullScreenSwitch()->click();
  });
  EXPECT_EQ(bloc->state()->kind(), DocumentState::Kind::presenting);
  EXPECT_EQ(fullScreenSwitches, 0) << "an unchanged choice leaves the window as it is";
}

TEST_F(PresentationToolbarTest, TracksAreCreatedDuplicatedRenamedAndDeletedEachInOneStep) {
  openWith(DocumentPage({.animations = {talk()}}));
  auto name = [this](const QString& text) {
    answer<NameDialog>("submit", [&](NameDialog& dialog) { dialog.field()->setText(text); });
  };
  view->createTrack();
  auto* open = view->findChild<NameDialog*>();
  ASSERT_TRUE(open);
  open->field()->setText("Talk");  // taken: the dialog stays and says so
  open->submitButton()->click();
  EXPECT_EQ(open->errorLabel()->text(), "This element already exists");
  // The refused dialog is still open, so this types over the taken name in the same dialog.
  name("Intro");
  ASSERT_TRUE(stored("Intro"));
  EXPECT_EQ(*stored("Intro"), AnimationTrack({.name = "Intro", .keys = {}, .duration = 250, .fps = 24}));
  EXPECT_EQ(view->selectedName(), "Intro");
  EXPECT_EQ(chosen.back(), "Intro");

  // Creating a track selected it, so the one to copy has to be chosen again first.
  view->selectAnimation(QStringLiteral("Talk"));
  view->duplicateTrack();
  name("Talk copy");
  EXPECT_EQ(stored("Talk copy")->keys(), talk().keys());

  view->renameTrack();
  name("Intro");  // another track's name is refused, so nothing is sent
  delete view->findChild<NameDialog*>();
  EXPECT_EQ(view->selectedName(), "Talk copy");
  view->renameTrack();
  name("Closing");
  EXPECT_FALSE(stored("Talk copy"));
  EXPECT_EQ(stored("Closing")->keys(), talk().keys());
  EXPECT_EQ(view->selectedName(), "Closing");

  view->deleteTrack();
  answer<RemoveDialog>("removeDelete");
  EXPECT_FALSE(stored("Closing"));
  EXPECT_EQ(view->selectedName(), "Talk") << "the first track left is chosen";
  // Create, duplicate, rename and delete make four steps; the two refused names add nothing.
  EXPECT_EQ(bloc->undoCount(), 4u);
  // The rename was a step of its own, so undoing the deletion brings the track back under its new
  // name.
  undo();
  EXPECT_TRUE(stored("Closing"));
}

TEST_F(PresentationToolbarTest, TheNumberFieldsTakeOnlyWholeNumbersTheTrackCanHold) {
  openWith(DocumentPage({.animations = {talk()}}));
  // Starts on the track's last frame, so that shortening the track has to move it.
  view->setFrame(10);
  struct Case {
    bool (PresentationToolbarView::*submit)(const QString&);
    QString text;
    bool accepted;
  };
  // The order matters, as the cases share one track. Spaces around 30 are ignored; 7 is refused
  // because a key sits at 8, while 9 fits; 99 comes after the shortening and so ends at 9.
  const Case cases[] = {
      {&PresentationToolbarView::submitFps, "0", false},       {&PresentationToolbarView::submitFps, "x", false},
      {&PresentationToolbarView::submitFps, " 30 ", true},     {&PresentationToolbarView::submitDuration, "7", false},
      {&PresentationToolbarView::submitDuration, "0", false},  {&PresentationToolbarView::submitDuration, "9", true},
      {&PresentationToolbarView::submitFrame, "2.5", false},   {&PresentationToolbarView::submitFrame, "99", true},
  };
  for (const Case& c : cases) {
    // A unique_ptr has no operator for member pointers, hence the raw pointer.
    EXPECT_EQ((view.get()->*c.submit)(c.text), c.accepted) << c.text.toStdString();
    settle();
  }
  EXPECT_EQ(stored()->fps(), 30);
  EXPECT_EQ(stored()->duration(), 9) << "not below the last key at 8";
  EXPECT_EQ(view->frame(), 9) << "a shorter track takes the frame along; a typed frame is held to it";
  EXPECT_EQ(view->findChild<QLineEdit*>("presentationFps")->text(), "30");
  // The rate and the duration are one step each; moving the frame is no edit of the document.
  EXPECT_EQ(bloc->undoCount(), 2u) << "refused text sends nothing";
}

TEST_F(PresentationToolbarTest, TheKeyMatchesTheCameraOnlyWhenEveryValueIsWithinReach) {
  const CameraTransform camera{1, QPointF(5, 5), 2, 0, {}};
  // Off by 0.00005 in y, which still counts as equal.
  const AnimationKey same({.cameraPosition = QPointF(5, 5.00005), .cameraZoom = 2.0, .cameraRotation = 0.0});
  EXPECT_TRUE(cameraMatchesKey(camera, &same));
  const AnimationKey turned = same.withCameraRotation(2 * std::numbers::pi);
  EXPECT_FALSE(cameraMatchesKey(camera, &turned)) << "a full turn is not the same number";
  // Position and rotation are unset here, and an unset value does not match even though the zoom
  // does.
  const AnimationKey partial({.cameraZoom = 2.0});
  EXPECT_FALSE(cameraMatchesKey(camera, &partial));
  EXPECT_FALSE(cameraMatchesKey(camera, nullptr));
}

TEST_F(PresentationToolbarTest, TheSlidesExportFromFrameZeroAtTheirZoom) {
  AnimationTrack track = talk();
  // Leaves slides at 2 and 8, the plain key at 4 and nothing at 0. The export then lists 0, 2 and
  // 8, and skips 4 because it is no slide.
  track = track.withKeys(track.keys().removed(0).inserted(2, slide(4)));
  openWith(DocumentPage({.animations = {track}}));
  const std::vector<AreaPreset> areas = view->slideExportAreas();
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0].name(), "0") << "frame 0 comes first although it is no slide";
  EXPECT_EQ(areas[1].name(), "2");
  EXPECT_EQ(areas[2].name(), "8");
  EXPECT_EQ(areas[1].quality(), 4);
  const QSizeF window(view->window()->size());
  // The area spans what the window shows at the slide's zoom of 3.
  EXPECT_DOUBLE_EQ(areas[2].area()->width(), window.width() / 3);
  EXPECT_EQ(areas[0].area()->position(), QPointF(5, 5)) << "no key sets a position: the camera's";
}

TEST_F(PresentationToolbarTest, TheTimelineIsASliderOverTheFrames) {
  openWith(DocumentPage({.animations = {talk()}}));
  view->setFrame(4);
  QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(view->timeline());
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->role(), QAccessible::Slider);
  EXPECT_EQ(strip->text(QAccessible::Value), "4");
  ASSERT_TRUE(strip->actionInterface());
  // One step is one frame, from 4 to 5.
  strip->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(view->frame(), 5);
  ASSERT_TRUE(strip->valueInterface());
  EXPECT_EQ(strip->valueInterface()->maximumValue().toLongLong(), 10);
  // Beyond the track's 10 frames, so the value is held to the end.
  strip->valueInterface()->setCurrentValue(qlonglong(40));
  EXPECT_EQ(view->frame(), 10);
}

TEST(PresentationTimeline, FramesUnderThePointerAndZoomAboutIt) {
  // Without a zoom of its own the track fills the width: 200 / 100 = 2 pixels a frame. Pixel 101
  // is then frame 50.5, which rounds to 51, and positions off either end are held to 0 and 100.
  const PresentationTimelineGeometry fitted{.duration = 100, .width = 200};
  EXPECT_EQ(fitted.effectiveZoom(), 2);
  EXPECT_EQ(fitted.frameAt(101), 51);  // halves away from zero
  EXPECT_EQ(fitted.frameAt(-40), 0);
  EXPECT_EQ(fitted.frameAt(999), 100);
  EXPECT_EQ(fitted.clampPosition(-50, 2), 0);  // a fitted track cannot scroll

  // No frames to divide the width by, so the zoom falls back to 1 and each position means frame 0.
  const PresentationTimelineGeometry empty{.duration = 0, .width = 200};
  EXPECT_EQ(empty.effectiveZoom(), 1);
  EXPECT_EQ(empty.frameAt(150), 0);

  // A negative delta zooms in, here from 2 to 3. Pixel 100 showed frame 50, which would now lie at
  // 150, so the strip has to scroll by 50 pixels to keep it under the pointer.
  const PresentationTimelineGeometry in = fitted.scrolled(-500, 100);
  EXPECT_EQ(*in.zoom, 3);
  EXPECT_EQ(in.frameAt(100), 50);  // the frame under the pointer stays
  // A delta of 0 leaves the zoom as it was.
  EXPECT_EQ(in.scrolled(0, 10).zoom, in.zoom);
  const PresentationTimelineGeometry out = in.scrolled(900, 100);
  EXPECT_EQ(out.effectivePosition(), 0);  // below the fitted width it snaps back
}

}  // namespace
}  // namespace quillet::test_support
