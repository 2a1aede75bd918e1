#pragma once

#include <application/handlers/handler_mixins.h>
#include <async_state/time/scheduler.h>
#include <quillet_api/models/element/pen_element.h>
#include <quillet_api/models/tool/drawing_tools.h>

#include <map>
#include <vector>

namespace quillet {

// The pressure of a sample: the stylus's pressure within its range, 0.5 for
// other devices and for anything not above 0.
double getPressureOfEvent(const PointerEvent& event);

// Freehand strokes: samples with pressure per pointer, shown as foregrounds
// while drawn and submitted as one creation at pointer-up; a pen that rests
// long enough may turn its stroke into a shape. Every pointer draws on its
// own, so two pointers never disturb each other's strokes.
class PenHandler : public ColoredHandler<ToolHandler<PenTool>> {
 public:
  using ColoredHandler::ColoredHandler;
  ~PenHandler() override;

  std::optional<Qt::CursorShape> cursor() const override;
  QHash<QString, RendererState> rendererStates() const override;

  void onPointerDown(const PointerEvent& event, const EventContext& context) override;
  void onPointerMove(const PointerEvent& event, const EventContext& context) override;
  void onPointerUp(const PointerEvent& event, const EventContext& context) override;
  void onScaleStartAbort(const EventContext& context) override;
  void resetInput(HandlerHost& host) override;
  void dispose(HandlerHost& host) override;
  bool onRenderersCreated(const Renderers& renderers) override;
  void onViewportUpdated(const CameraViewport& viewport) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;

  void addPoint(const EventContext& context, int pointer, QPointF localPosition, PointerDeviceKind kind,
                double pressure, bool refresh = true, bool shouldCreate = false);
  void submitElements(HandlerHost& host, const std::vector<int>& pointers);

  // The stroke in progress of each pointer, with every point taken so far.
  const std::map<int, PenElement>& elements() const;
  const std::vector<PenElement>& submittedElements() const { return submittedElements_; }

 private:
  // What one pointer is doing.
  struct Stroke {
    std::vector<PathPoint> points;
    // The element's points lag behind `points`; elements() brings them level.
    bool pointsPending = false;
    // Raw view positions of the moves, for shape detection.
    std::vector<QPointF> localPoints;
    std::optional<QPointF> lastLocalPosition;
    Timer shapeDetectionTimer;

    Stroke() = default;
    Stroke(Stroke&&) = default;
    Stroke& operator=(Stroke&&) = default;
    // Its points' buffer is kept for the next stroke.
    ~Stroke();
    void clearPoints();
  };

  void tickShapeDetection(int pointer, const EventContext& context);
  void clearInput();
  bool hasStrokeInProgress() const { return !elements_.empty(); }

  bool hideCursor_ = false;
  // Mutable: reading the strokes in progress first hands each its pending points.
  mutable std::map<int, PenElement> elements_;
  mutable std::map<int, Stroke> strokes_;
  std::vector<PenElement> submittedElements_;
  std::map<int, QPointF> lastPositions_;
  HandlerHost* lastHost_ = nullptr;
};

}  // namespace quillet
