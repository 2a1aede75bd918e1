#include <application/handlers/presentation_handler.h>

namespace quillet {

QString toString(PresentationRunningState state) {
  switch (state) {
    case PresentationRunningState::running: return QStringLiteral("PresentationRunningState.running");
    case PresentationRunningState::reversed: return QStringLiteral("PresentationRunningState.reversed");
    case PresentationRunningState::paused: return QStringLiteral("PresentationRunningState.paused");
  }
  return {};
}

void PresentationHandler::stop(HandlerHost& host) {
  const bool changed = runningState_ != PresentationRunningState::paused || timer_.isActive();
  runningState_ = PresentationRunningState::paused;
  timer_.cancel();
  timer_ = Timer();
  if (changed) host.refreshToolbar();
}

void PresentationHandler::dispose(HandlerHost& host) {
  GeneralHandHandler::dispose(host);
  stop(host);
}

}  // namespace quillet
