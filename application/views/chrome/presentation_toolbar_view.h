#pragma once

// The option bar of the presentation tool: the page's tracks, a quick
// presentation from the camera or from the page's areas, the slides (add,
// delete, visit, transition time), the key at the current frame, the
// timeline, preview playback and the start of the show. Every edit reads
// the selected track from the document first, so an undo or a peer's
// change made meanwhile is never written back over, and sends one event.

#include <application/handlers/presentation_handler.h>
#include <application/views/chrome/option_bar.h>
#include <async_state/core/subscription.h>

#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace quillet {

class PresentationTimelineView;

class PresentationToolbarView : public OptionBarWidget {
 public:
  PresentationToolbarView(std::shared_ptr<const PresentationToolbar> toolbar, OptionBarContext context,
                          QWidget* parent = nullptr);
  ~PresentationToolbarView() override;

  bool takeToolbar(const HandlerToolbarPtr& toolbar) override;
  QSize sizeHint() const override;

  // The selected track as the document holds it now.
  std::optional<AnimationTrack> track() const;
  std::int64_t frame() const { return frame_; }
  const std::optional<QString>& selectedName() const { return name_; }
  PresentationTimelineView* timeline() const { return timeline_; }

  // What the bar's controls do.
  void selectAnimation(std::optional<QString> name, std::optional<std::int64_t> frame = std::nullopt);
  void setFrame(std::int64_t frame);
  void createQuickPresentation();
  // A new track with one slide per area of the page, in page order, each
  // showing its area whole in the window.
  void createSlidesFromAreas();
  void addSlide();
  void deleteSlide();
  void jumpSlide(bool forwards);
  void toggleSlideMarker();
  void setKeyFromCamera(bool keepBreakpoint);
  // Stores the key at the frame into the track as the document holds it now.
  void setKey(std::int64_t frame, const AnimationKey& key);
  // Each opens its dialog and applies what it returns.
  void configureKeyframe();
  void editTransitionDuration();
  void askToStart();
  void deleteKeyframe();
  void setTransitionDuration(double seconds);
  void pressPlay();
  // Enters the show, switching the window to or from full screen first.
  void startPresentation(bool fullScreen);

 private:
  std::optional<DocumentPage> page() const;
  QString pageName() const;
  AnimationKey cameraKey(bool breakpoint) const;
  QString uniqueTrackName() const;
  double transitionDuration(const AnimationTrack& track) const;
  std::int64_t clampFrame(std::int64_t frame) const;
  void update(const AnimationTrack& before, const AnimationTrack& after);
  void refresh();

  std::shared_ptr<const PresentationToolbar> toolbar_;
  OptionBarContext context_;
  std::optional<QString> name_;
  std::int64_t frame_ = 0;
  double defaultTransition_ = 1.0;
  bool refreshing_ = false;

  QComboBox* tracks_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* play_ = nullptr;
  QToolButton* next_ = nullptr;
  QPushButton* create_ = nullptr;
  QToolButton* fromAreas_ = nullptr;
  QAction* fromAreasAction_ = nullptr;
  QToolButton* keyMenu_ = nullptr;
  QToolButton* transition_ = nullptr;
  QToolButton* deleteSlide_ = nullptr;
  PresentationTimelineView* timeline_ = nullptr;
  QPushButton* start_ = nullptr;
  Subscription documentSubscription_;
};

}  // namespace quillet
