#pragma once

#include <application/handlers/handler.h>
#include <quillet_api/models/tool/drawing_tools.h>

#include <memory>

namespace quillet {

// Erases along the pointer's path. In stroke mode the pen strokes it touches
// are cut (the pieces outside the eraser stay, other drawn elements go whole);
// in path mode every element it touches is removed. Each step sweeps the
// eraser from where the last step was done to the pointer, so no speed of
// swipe skips a stroke; steps run one at a time and only the newest position
// waits. Changes show live and go to the document as one event per swipe.
class EraserHandler : public ToolHandler<EraserTool> {
 public:
  explicit EraserHandler(EraserTool tool);
  ~EraserHandler() override;

  // A new mode needs a new handler: the swipe's changes are of the old one's kind.
  bool replaceTool(const Tool& tool) override;
  std::optional<Qt::CursorShape> cursor() const override { return Qt::BlankCursor; }
  QHash<QString, RendererState> rendererStates() const override;

  void onPointerDown(const PointerEvent& event, const EventContext& context) override;
  void onPointerMove(const PointerEvent& event, const EventContext& context) override;
  void onPointerUp(const PointerEvent& event, const EventContext& context) override;
  void onPointerHover(const PointerEvent& event, const EventContext& context) override;
  void resetInput(HandlerHost& host) override;
  void dispose(HandlerHost& host) override;
  void onViewportUpdated(const CameraViewport& viewport) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;

  // Whether erase steps are still running or waiting.
  bool isErasing() const;

 private:
  struct Shared;
  struct Gesture;
  struct Request;
  void erase(QPointF position, const EventContext& context, bool force);
  static QCoro::Task<> runSteps(std::shared_ptr<Shared> shared, std::shared_ptr<Gesture> gesture);
  static QCoro::Task<> eraseAt(std::shared_ptr<Shared> shared, std::shared_ptr<Gesture> gesture, Request request);
  static void commit(Shared& shared, const EventContext& context);

  // Shared with the running steps, which may outlive the handler.
  std::shared_ptr<Shared> shared_;
};

}  // namespace quillet
