#pragma once

#include <application/handlers/handler_mixins.h>
#include <async_state/time/scheduler.h>
#include <quillet_api/models/element/pen_element.h>
#include <quillet_api/models/tool/shape_tools.h>

#include <map>
#include <memory>
#include <vector>

namespace quillet {

// The laser pointer: strokes that never enter the document. Each pointer
// draws its own stroke; lifted strokes join a trail that stays for the
// tool's duration after the last point drawn anywhere, then fades (or is
// eaten from its start) over the hide duration and is forgotten. A pointer
// still down keeps its stroke however long it rests.
class LaserHandler : public ColoredHandler<ToolHandler<LaserTool>> {
 public:
  using ColoredHandler::ColoredHandler;
  ~LaserHandler() override;

  // How often the trail is redrawn while it shows.
  static constexpr Duration tickInterval{50};

  void onPointerDown(const PointerEvent& event, const EventContext& context) override;
  void onPointerMove(const PointerEvent& event, const EventContext& context) override;
  void onPointerUp(const PointerEvent& event, const EventContext& context) override;
  void resetInput(HandlerHost& host) override;
  void dispose(HandlerHost& host) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;

  void addPoint(const EventContext& context, int pointer, QPointF localPosition, PointerDeviceKind kind,
                double pressure, bool forceCreate = false);

  // The tool's times in whole milliseconds: a value below 0 or not a number
  // counts as 0.
  Duration duration() const;
  Duration hideDuration() const;
  Duration fullDuration() const { return duration() + hideDuration(); }
  // How far the trail has gone `elapsed` after the last point: 0 while it
  // shows whole, 1 once it is gone.
  double hideProgress(Duration elapsed) const;
  // A trail stroke as it shows `elapsed` after the last point.
  PenElement agedElement(const PenElement& element, Duration elapsed) const;

  const std::map<int, PenElement>& elements() const { return elements_; }
  const std::vector<PenElement>& trail() const { return submitted_; }
  bool isTimerRunning() const { return timer_.isActive(); }

 private:
  void submit(HandlerHost& host, const std::vector<int>& pointers);
  void startTimer(HandlerHost& host);
  void tick(HandlerHost& host);
  void stopTimer();

  std::map<int, PenElement> elements_;
  std::vector<PenElement> submitted_;
  std::optional<Duration> lastChange_;
  Timer timer_;
  Scheduler* scheduler_ = nullptr;
};

}  // namespace quillet
