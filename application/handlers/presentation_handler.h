#pragma once

#include <application/handlers/hand_handler.h>
#include <async_state/time/scheduler.h>
#include <quillet_api/models/tool/placing_tools.h>

#include <QString>

namespace quillet {

enum class PresentationRunningState { running, reversed, paused };

// "PresentationRunningState." and the value's name.
QString toString(PresentationRunningState state);

// The presentation tool in the editor: drags move the camera as with the
// hand; its playback stops, and its frame timer goes, whenever the editor
// drops the handler.
class PresentationHandler : public GeneralHandHandler<ToolHandler<PresentationTool>> {
 public:
  using GeneralHandHandler::GeneralHandHandler;

  PresentationRunningState runningState() const { return runningState_; }
  bool hasTimer() const { return timer_.isActive(); }
  int frame() const { return frame_; }

  // Pauses playback and drops the frame timer.
  void stop(HandlerHost& host);
  void dispose(HandlerHost& host) override;

 protected:
  PresentationRunningState runningState_ = PresentationRunningState::paused;
  int frame_ = 0;
  Timer timer_;
};

}  // namespace quillet
