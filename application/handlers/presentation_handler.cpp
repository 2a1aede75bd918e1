/*
 * Steps through a camera track on a timer that rearms itself, moving the host's camera to the
 * interpolated values of each frame. The shared playback asks the derived handler for the track
 * and the current frame: the tool keeps its own frame number, while presentation mode reads the
 * tick of the document state and changes it by posting events. Changes of the running state go
 * through setRunning, which drops the old timer before starting another. Both handlers stop
 * playback when disposed.
 */
#include <application/handlers/presentation_handler.h>

#include <application/handlers/presentation_fit.h>
#include <application/i18n/app_localizations.h>

#include <algorithm>
#include <cmath>

namespace quillet {

using std::chrono::microseconds;

QString toString(PresentationRunningState state) {
  switch (state) {
    case PresentationRunningState::running: return QStringLiteral("PresentationRunningState.running");
    case PresentationRunningState::reversed: return QStringLiteral("PresentationRunningState.reversed");
    case PresentationRunningState::paused: return QStringLiteral("PresentationRunningState.paused");
  }
  return {};
}

// The clamp also keeps the divisor above zero. The division drops fractions: 24 frames a second
// give 41666 microseconds.
microseconds presentationFramePeriod(std::int64_t fps) {
  return microseconds(1'000'000 / std::clamp<std::int64_t>(fps, 1, 240));
}

// --- playback ---

bool GeneralPresentationHandler::isLoaded(HandlerHost& host) const { return asLoaded(host.documentState()) != nullptr; }

void GeneralPresentationHandler::setRunning(HandlerHost& host, PresentationRunningState state) {
  runningState_ = state;
  // Dropping the pending firing first leaves a single chain of timers, also when playback turns
  // straight from running to reversed.
  timer_.cancel();
  timer_ = Timer();
  if (state != PresentationRunningState::paused) {
    if (auto track = playedTrack(host)) {
      // Read before the track is moved into the call: arguments have no order.
      const auto period = presentationFramePeriod(track->fps());
      startTimer(host, std::move(*track), period);
    }
  }
  runningStateChanged(host);
}

// At 24 frames a second the first delay is 41 ms with 666 µs left over; the next is due after
// 41666 + 666 = 42332 µs, so it waits 42 ms and carries 332.
void GeneralPresentationHandler::startTimer(HandlerHost& host, AnimationTrack track, microseconds due) {
  // Whole milliseconds, carrying the rest to the next firing so the rate holds.
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(due);
  const microseconds rest = due - delay;
  timer_ = host.scheduler().start(std::max(delay, std::chrono::milliseconds(1)), [this, &host, track, rest] {
    if (runningState_ == PresentationRunningState::paused) return;
    // Armed before the tick, so that a pause inside onTick cancels this new timer; armed
    // afterwards, it would outlive the pause.
    startTimer(host, track, presentationFramePeriod(track.fps()) + rest);
    onTick(host, track);
  });
}

void GeneralPresentationHandler::play(HandlerHost& host) {
  if (runningState_ == PresentationRunningState::running) return;
  setRunning(host, PresentationRunningState::running);
}

void GeneralPresentationHandler::playReverse(HandlerHost& host) {
  if (runningState_ == PresentationRunningState::reversed) return;
  setRunning(host, PresentationRunningState::reversed);
}

void GeneralPresentationHandler::pause(HandlerHost& host) {
  if (runningState_ == PresentationRunningState::paused) return;
  setRunning(host, PresentationRunningState::paused);
}

// Unlike pause, this goes through even when already paused, so the timer is cleared and the change
// reported regardless.
void GeneralPresentationHandler::stop(HandlerHost& host) { setRunning(host, PresentationRunningState::paused); }

void GeneralPresentationHandler::toggle(HandlerHost& host) {
  if (runningState_ == PresentationRunningState::paused)
    play(host);
  else
    pause(host);
}

// Starts playback instead of jumping: onTick pauses it at the next breakpoint or at the end.
void GeneralPresentationHandler::next(HandlerHost& host) {
  const auto track = playedTrack(host);
  if (track && currentFrame(host) < track->duration())
    play(host);
  else
    host.showMessage(host.localizations().endOfPresentation());
}

void GeneralPresentationHandler::previous(HandlerHost& host) {
  if (playedTrack(host) && currentFrame(host) > 0)
    playReverse(host);
  else
    host.showMessage(host.localizations().startOfPresentation());
}

// The end is tested before stepping, so the frame equal to the duration is still shown and the
// following tick pauses. A breakpoint is tested after stepping, so playback resumed on one leaves
// it: with breakpoints at 0 and 30, playing from 0 halts at 30, and playing again goes on to 31.
void GeneralPresentationHandler::onTick(HandlerHost& host, const AnimationTrack& track) {
  if (!isLoaded(host)) return;
  std::int64_t frame = currentFrame(host);
  switch (runningState_) {
    case PresentationRunningState::paused: return;
    case PresentationRunningState::reversed:
      if (frame < 1) return pause(host);
      --frame;
      break;
    case PresentationRunningState::running:
      if (frame >= track.duration()) return pause(host);
      ++frame;
      break;
  }
  changeFrame(host, frame);
  applyAnimation(host, track, frame);
  const AnimationKey* key = track.keys().find(frame);
  if (key && key->breakpoint()) pause(host);
}

void GeneralPresentationHandler::applyAnimation(HandlerHost& host, const AnimationTrack& track, std::int64_t frame) {
  if (!isLoaded(host)) return;
  // Recorded before the early return below, so a track without camera values is not tried again
  // for the same view.
  fittedView_ = host.viewportSize();
  // Keys are fitted before interpolating, so the values between two keys suit the current view as
  // well.
  const AnimationTrack fitted = fitPresentationTrack(track, fittedView_);
  const auto position = fitted.interpolateCameraPosition(frame);
  const auto zoom = fitted.interpolateCameraZoom(frame);
  const auto rotation = fitted.interpolateCameraRotation(frame);
  if (!position && !zoom && !rotation) return;
  host.moveCamera(position, zoom, rotation);
}

void GeneralPresentationHandler::fitToViewport(HandlerHost& host) {
  const QSizeF view = host.viewportSize();
  // A default QSizeF is invalid and differs from a real view, so the first call with one places
  // the camera.
  if (view.isEmpty() || view == fittedView_) return;
  if (auto track = playedTrack(host)) applyAnimation(host, *track, currentFrame(host));
}

// --- the tool ---

std::optional<AnimationTrack> PresentationHandler::getAnimation(HandlerHost& host) {
  const DocumentLoadSuccessPtr state = host.state();
  // The flag tells "not asked yet" from "none chosen": a choice cleared through chooseAnimation is
  // not replaced by the first track.
  if (!animationChosen_) {
    if (state && !state->page().animations().empty()) animationName_ = state->page().animations().front().name();
    animationChosen_ = true;
  }
  return playedTrack(host);
}

std::optional<AnimationTrack> PresentationHandler::playedTrack(HandlerHost& host) const {
  const DocumentLoadSuccessPtr state = host.state();
  if (!state || !animationName_) return std::nullopt;
  for (const AnimationTrack& track : state->page().animations())
    if (track.name() == *animationName_) return track;
  return std::nullopt;
}

void PresentationHandler::changeFrame(HandlerHost& host, std::int64_t frame) {
  frame_ = frame;
  host.refreshToolbar();
}

// Playback under way is not stopped; its next tick steps on from the frame set here.
void PresentationHandler::chooseFrame(HandlerHost& host, std::int64_t frame) {
  changeFrame(host, frame);
  if (auto track = playedTrack(host)) applyAnimation(host, *track, frame_);
}

void PresentationHandler::chooseAnimation(HandlerHost& host, std::optional<QString> name) {
  // Another track plays from its own start: the old timer holds the old track.
  if (name != animationName_) stop(host);
  animationName_ = std::move(name);
  animationChosen_ = true;
  host.refreshToolbar();
}

void PresentationHandler::chooseRunningState(HandlerHost& host, PresentationRunningState state) {
  switch (state) {
    case PresentationRunningState::paused: return pause(host);
    case PresentationRunningState::reversed: return playReverse(host);
    case PresentationRunningState::running: return play(host);
  }
}

std::shared_ptr<const HandlerToolbar> PresentationHandler::getToolbar(HandlerHost& host) {
  // Called for its side effect: the first use picks a track before the name is copied into the
  // bar.
  getAnimation(host);
  auto bar = std::make_shared<PresentationToolbar>();
  bar->frame = frame_;
  bar->animation = animationName_;
  bar->runningState = runningState();
  bar->onFrameChanged = [this, &host](std::int64_t frame) { chooseFrame(host, frame); };
  bar->onAnimationChanged = [this, &host](std::optional<QString> name) { chooseAnimation(host, std::move(name)); };
  bar->onRunningStateChanged = [this, &host](PresentationRunningState state) { chooseRunningState(host, state); };
  bar->camera = [&host] { return host.camera(); };
  bar->viewportSize = [&host] { return host.viewportSize(); };
  bar->isFullScreen = [&host] { return host.isFullScreen(); };
  bar->setFullScreen = [&host](bool fullScreen) { host.setFullScreen(fullScreen); };
  return bar;
}

void PresentationHandler::dispose(HandlerHost& host) {
  GeneralHandHandler::dispose(host);
  stop(host);
}

// The callbacks are left out because std::function has no equality between two functions.
bool PresentationToolbar::sameAs(const HandlerToolbar& other) const {
  const auto* bar = dynamic_cast<const PresentationToolbar*>(&other);
  return bar && bar->frame == frame && bar->animation == animation && bar->runningState == runningState;
}

// --- presentation mode ---

std::int64_t PresentationStateHandler::currentFrame(HandlerHost& host) const {
  const auto presenting = asPresenting(host.documentState());
  return presenting ? presenting->tick() : 0;
}

void PresentationStateHandler::changeFrame(HandlerHost& host, std::int64_t frame) {
  host.addDocumentEvent(PresentationTick({.tick = frame}));
}

void PresentationStateHandler::onTapUp(const TapUpDetails& details, const EventContext& context) {
  HandlerHost& host = context.host();
  // The two differ only while playing in reverse: a click turns playback forward, where a tap of
  // another pointer pauses it.
  if (details.kind != PointerDeviceKind::mouse) return toggle(host);
  if (runningState() == PresentationRunningState::running)
    pause(host);
  else
    play(host);
}

void PresentationStateHandler::onScaleEnd(const ScaleEndDetails& details, const EventContext& context) {
  HandlerHost& host = context.host();
  const double vx = details.velocity.x(), vy = details.velocity.y();
  // Sideways speed is tested first and wins on a diagonal: a velocity of (120, 900) calls next and
  // does not leave the show. Slower flings and upward ones do nothing.
  if (std::abs(vx) >= 100) {
    if (vx > 0)
      next(host);
    else
      previous(host);
    return;
  }
  if (std::abs(vy) >= 100 && vy > 0) host.addDocumentEvent(PresentationModeExited());
}

}  // namespace quillet
