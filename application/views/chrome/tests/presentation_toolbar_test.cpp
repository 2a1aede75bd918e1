// The presentation option bar over a real bloc: its edits, their undo steps
// and what it reads of the document before each one.

#include <application/dialogs/presentation/keyframe_dialog.h>
#include <application/dialogs/presentation/transition_dialog.h>
#include <application/dialogs/presentation_dialog.h>
#include <application/helpers/presentation_slides.h>
#include <application/views/chrome/presentation_timeline_view.h>
#include <application/views/chrome/presentation_toolbar_view.h>
#include <application/views/chrome/tests/chrome_test_support.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

using namespace std::chrono_literals;

AnimationKey slide(double zoom) { return AnimationKey({.cameraZoom = zoom, .breakpoint = true}); }

AnimationTrack talk() {
  return AnimationTrack({.name = "Talk",
                         .keys = {{0, slide(1)}, {4, AnimationKey({.cameraZoom = 2.0})}, {8, slide(3)}},
                         .duration = 10,
                         .fps = 24});
}

Area area(QString name, double x) { return Area({.name = std::move(name), .width = 100, .height = 50, .position = QPointF(x, 0)}); }

class PresentationToolbarTest : public ChromeFixture {
 protected:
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
    ASSERT_TRUE(dialog);
    if (before) before(*dialog);
    dialog->template findChild<QPushButton*>(button)->click();
    QCoreApplication::processEvents();
    settle();
    delete dialog;
  }

  std::unique_ptr<PresentationToolbarView> view;
  std::vector<std::optional<QString>> chosen;
  bool fullScreen = false;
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
  ASSERT_EQ(*stored(), talk());
  // The undone slide stays undone: the next edit works on the undone track.
  view->addSlide();
  settle();
  EXPECT_EQ(presentationSlideFrames(*stored()), (std::vector<std::int64_t>{0, 8, 32}));

  // A change made elsewhere is kept by the bar's next edit.
  const AnimationTrack elsewhere = stored()->withFps(12);
  add(AnimationUpdated({.name = "Talk", .animation = elsewhere}));
  settle();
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
  settle();
  const AnimationTrack after = *stored();
  EXPECT_EQ(presentationSlideFrames(after), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(after.keys().size(), 1u);
  EXPECT_EQ(after.keys().find(0)->cameraZoom(), 3.0);
  EXPECT_EQ(view->frame(), 0);
  EXPECT_EQ(bloc->undoCount(), 1u);
}

TEST_F(PresentationToolbarTest, SlidesFromAreasMakeANewTrackWithASlideEach) {
  openWith(DocumentPage({.areas = {area("One", 0), area("Two", 200), area("Three", 400)}}));
  view->createSlidesFromAreas();
  settle();
  const auto made = stored("Presentation");
  ASSERT_TRUE(made);
  EXPECT_EQ(presentationSlideFrames(*made), (std::vector<std::int64_t>{0, 24, 48}));
  EXPECT_EQ(made->duration(), 48);
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(chosen.back(), "Presentation");
  // Each slide shows its area whole: the second one's centre is the view's.
  const AnimationKey& second = *made->keys().find(24);
  const QSizeF window(view->window()->size());
  EXPECT_NEAR(second.cameraPosition()->x() + window.width() / 2 / *second.cameraZoom(), 250, 1e-6);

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
  EXPECT_EQ(presentationSlideFrames(*stored()), (std::vector<std::int64_t>{0, 48})) << "2 s at 24 frames a second";

  view->askToStart();
  answer<PresentationControlsDialog>("cancel");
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

TEST(PresentationTimeline, FramesUnderThePointerAndZoomAboutIt) {
  const PresentationTimelineGeometry fitted{.duration = 100, .width = 200};
  EXPECT_EQ(fitted.effectiveZoom(), 2);
  EXPECT_EQ(fitted.frameAt(101), 51);  // halves away from zero
  EXPECT_EQ(fitted.frameAt(-40), 0);
  EXPECT_EQ(fitted.frameAt(999), 100);
  EXPECT_EQ(fitted.clampPosition(-50, 2), 0);  // a fitted track cannot scroll

  const PresentationTimelineGeometry empty{.duration = 0, .width = 200};
  EXPECT_EQ(empty.effectiveZoom(), 1);
  EXPECT_EQ(empty.frameAt(150), 0);

  const PresentationTimelineGeometry in = fitted.scrolled(-500, 100);
  EXPECT_EQ(*in.zoom, 3);
  EXPECT_EQ(in.frameAt(100), 50);  // the frame under the pointer stays
  EXPECT_EQ(in.scrolled(0, 10).zoom, in.zoom);
  const PresentationTimelineGeometry out = in.scrolled(900, 100);
  EXPECT_EQ(out.effectivePosition(), 0);  // below the fitted width it snaps back
}

}  // namespace
}  // namespace quillet::test_support
