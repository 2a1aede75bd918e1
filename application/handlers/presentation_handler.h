#pragma once

// Playing a page's camera animation frame by frame: the presentation tool
// previews a track in the editor (its drags move the camera, as the hand's
// do); presentation mode plays one full screen, where taps, flings and the
// next, previous and toggle commands drive it. Playback halts on slides
// (keys marked as breakpoints) and at either end of the track.

#include <application/handlers/hand_handler.h>
#include <async_state/time/scheduler.h>
#include <quillet_api/models/page/animation_track.h>
#include <quillet_api/models/tool/placing_tools.h>

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillet {

enum class PresentationRunningState { running, reversed, paused };

// "PresentationRunningState." and the value's name.
QString toString(PresentationRunningState state);

// The timer period for a track's frame rate, which comes from the document:
// held to 1 … 240 frames a second so that no stored value floods the loop.
std::chrono::microseconds presentationFramePeriod(std::int64_t fps);

// The playback both handlers share; the host class says which track plays,
// where the current frame lives and what follows a change.
class GeneralPresentationHandler {
 public:
  virtual ~GeneralPresentationHandler() = default;

  PresentationRunningState runningState() const { return runningState_; }
  bool hasTimer() const { return timer_.isActive(); }

  void play(HandlerHost& host);
  void playReverse(HandlerHost& host);
  void pause(HandlerHost& host);
  void stop(HandlerHost& host);
  void toggle(HandlerHost& host);
  // On to the next slide (or the end), or a message at the end.
  void next(HandlerHost& host);
  // Back to the previous slide (or the start), or a message at the start.
  void previous(HandlerHost& host);
  // One timer step.
  void onTick(HandlerHost& host, const AnimationTrack& track);

  virtual std::optional<AnimationTrack> playedTrack(HandlerHost& host) const = 0;
  virtual std::int64_t currentFrame(HandlerHost& host) const = 0;

  // Shows the current frame again when the view changed size since the
  // camera last moved: the full screen arrives after the show starts.
  void fitToViewport(HandlerHost& host);

 protected:
  virtual void changeFrame(HandlerHost& host, std::int64_t frame) = 0;
  virtual void runningStateChanged(HandlerHost& host) { (void)host; }
  // The bloc holds a document (editing or presenting).
  virtual bool isLoaded(HandlerHost& host) const;
  // Moves the camera to the track at the frame, its keys fitted to the view.
  void applyAnimation(HandlerHost& host, const AnimationTrack& track, std::int64_t frame);

 private:
  void setRunning(HandlerHost& host, PresentationRunningState state);
  void startTimer(HandlerHost& host, AnimationTrack track, std::chrono::microseconds due);

  PresentationRunningState runningState_ = PresentationRunningState::paused;
  Timer timer_;
  // The view the camera was last fitted to.
  QSizeF fittedView_;
};

// The presentation tool in the editor: previews the page's tracks from its
// option bar; its playback stops, and its frame timer goes, whenever the
// editor drops the handler.
class PresentationHandler : public GeneralHandHandler<ToolHandler<PresentationTool>>,
                            public GeneralPresentationHandler {
 public:
  using GeneralHandHandler::GeneralHandHandler;

  int frame() const { return int(frame_); }
  const std::optional<QString>& animationName() const { return animationName_; }

  // The chosen track of the page; the page's first on first use. None in
  // presentation mode.
  std::optional<AnimationTrack> getAnimation(HandlerHost& host);
  std::optional<AnimationTrack> playedTrack(HandlerHost& host) const override;
  std::int64_t currentFrame(HandlerHost& host) const override {
    (void)host;
    return frame_;
  }

  // What the option bar reports.
  void chooseFrame(HandlerHost& host, std::int64_t frame);
  void chooseAnimation(HandlerHost& host, std::optional<QString> name);
  void chooseRunningState(HandlerHost& host, PresentationRunningState state);

  std::shared_ptr<const HandlerToolbar> getToolbar(HandlerHost& host) override;
  void dispose(HandlerHost& host) override;

 protected:
  void changeFrame(HandlerHost& host, std::int64_t frame) override;
  void runningStateChanged(HandlerHost& host) override { host.refreshToolbar(); }

 private:
  std::int64_t frame_ = 0;
  std::optional<QString> animationName_;
  bool animationChosen_ = false;
};

// Presentation mode: plays its track over the bloc's presentation state,
// whose tick is the current frame.
class PresentationStateHandler : public ToolHandler<PresentationTool>, public GeneralPresentationHandler {
 public:
  explicit PresentationStateHandler(AnimationTrack track)
      : ToolHandler(PresentationTool()), track_(std::move(track)) {}

  const AnimationTrack& track() const { return track_; }
  std::optional<AnimationTrack> playedTrack(HandlerHost& host) const override {
    (void)host;
    return track_;
  }
  // The tick of the bloc's presentation state; 0 in any other state.
  std::int64_t currentFrame(HandlerHost& host) const override;

  std::optional<Qt::CursorShape> cursor() const override { return Qt::ArrowCursor; }
  // Every gesture is the show's: the camera follows the track only.
  bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) override {
    (void)details, (void)context;
    return true;
  }
  // A mouse click plays forward or pauses; another pointer toggles.
  void onTapUp(const TapUpDetails& details, const EventContext& context) override;
  // A sideways fling changes the slide; a downward one leaves the show.
  void onScaleEnd(const ScaleEndDetails& details, const EventContext& context) override;
  void dispose(HandlerHost& host) override { stop(host); }

 protected:
  void changeFrame(HandlerHost& host, std::int64_t frame) override;

 private:
  AnimationTrack track_;
};

// The toolbar the presentation tool shows; the editor screen builds its
// controls and calls back through these.
struct PresentationToolbar : HandlerToolbar {
  std::int64_t frame = 0;
  std::optional<QString> animation;
  PresentationRunningState runningState = PresentationRunningState::paused;
  std::function<void(std::int64_t)> onFrameChanged;
  std::function<void(std::optional<QString>)> onAnimationChanged;
  std::function<void(PresentationRunningState)> onRunningStateChanged;
  // The camera now, which new keys copy, and the view it shows.
  std::function<CameraTransform()> camera;
  std::function<QSizeF()> viewportSize;
  // The window's full-screen state, read and set when a show starts.
  std::function<bool()> isFullScreen;
  std::function<void(bool)> setFullScreen;

  int preferredHeight() const override { return 75; }
  bool sameAs(const HandlerToolbar& other) const override;
};

}  // namespace quillet
