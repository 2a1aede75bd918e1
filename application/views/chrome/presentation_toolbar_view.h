#pragma once

// The option bar of the presentation tool: the page's tracks (create,
// duplicate, rename, delete), a quick presentation from the camera or from
// the page's areas, the slides (add, delete, visit, transition time), the key
// at the current frame, the track's frame rate and length, the timeline,
// preview playback, the start of the show and the slides' PDF export. Every edit reads
// the selected track from the document first, so an undo or a peer's
// change made meanwhile is never written back over, and sends one event.

#include <application/handlers/presentation_handler.h>
#include <application/views/chrome/option_bar.h>
#include <async_state/core/subscription.h>

#include <QStringList>

#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace quillet {

class PresentationTimelineView;
class AreaPreset;

// Whether the camera shows what the key holds: every camera value set and
// each within 0.0001 (rotations as plain numbers, a full turn apart differs).
bool cameraMatchesKey(const CameraTransform& camera, const AnimationKey* key);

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
  // Asks first, then removeSlide.
  void deleteSlide();
  void removeSlide();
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
  // The track menu; each asks its dialog (a name, or whether to delete).
  void createTrack();
  void duplicateTrack();
  void renameTrack();
  void deleteTrack();
  // What the dialogs lead to, reading the document as it is then.
  void addTrack(const AnimationTrack& track);
  void renameTrackTo(const QString& name);
  void removeTrack();
  // The settings menu's fields, on submit: false (and the field shows the
  // value again) for text that is no acceptable whole number.
  bool submitFps(const QString& text);
  bool submitFrame(const QString& text);
  bool submitDuration(const QString& text);
  // One export area per slide, frame 0 first, each as large as the window
  // shows at the slide's zoom.
  std::vector<AreaPreset> slideExportAreas() const;
  void exportSlides();
  // Enters the show, switching the window to or from full screen first.
  void startPresentation(bool fullScreen);

 private:
  // The bar's parts, left to right (the key menu and the timeline between).
  void addTrackChooser(QWidget* row, QHBoxLayout* layout);
  void addSlideButtons(QWidget* row, QHBoxLayout* layout);
  void addTrackMenu(QWidget* row, QHBoxLayout* layout);
  void addSettingsMenu(QWidget* row, QHBoxLayout* layout);
  void addStartMenu(QWidget* row, QHBoxLayout* layout);
  std::optional<DocumentPage> page() const;
  QString pageName() const;
  AnimationKey cameraKey(bool breakpoint) const;
  QString uniqueTrackName() const;
  double transitionDuration(const AnimationTrack& track) const;
  std::int64_t clampFrame(std::int64_t frame) const;
  QStringList trackNames() const;
  // Asks whether to delete, under that title; then runs `then`, if the bar is still shown.
  void askToRemove(const QString& title, void (PresentationToolbarView::*then)(), const QString& what);
  void update(const AnimationTrack& before, const AnimationTrack& after);
  void announceSelection();
  void fillKeyMenu();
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
  QToolButton* trackMenu_ = nullptr;
  QAction* fromAreasAction_ = nullptr;
  std::vector<QAction*> trackActions_;
  QToolButton* keyMenu_ = nullptr;
  QToolButton* settingsMenu_ = nullptr;
  QLineEdit* fpsField_ = nullptr;
  QLineEdit* frameField_ = nullptr;
  QLineEdit* durationField_ = nullptr;
  PresentationTimelineView* timeline_ = nullptr;
  QToolButton* start_ = nullptr;
  Subscription documentSubscription_;
};

}  // namespace quillet
