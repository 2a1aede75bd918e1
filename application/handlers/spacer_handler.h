#pragma once

#include <application/handlers/handler.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/tool/placing_tools.h>

#include <memory>

namespace quillet {

// The spacer's line: from where the drag started along the movement, in the
// colour scheme's primary colour, 4 view pixels wide at every zoom.
class SpacerRenderer : public RendererBase {
 public:
  SpacerRenderer(QPointF start, QPointF vector) : start_(start), vector_(vector) {}
  QPointF start() const { return start_; }
  QPointF vector() const { return vector_; }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

 private:
  QPointF start_;
  QPointF vector_;
};

// Opens or closes space on a page: a drag along the tool's axis (taken on the
// screen as it was turned when the drag began) moves everything beyond the
// line through its start, on the side the drag goes, by the dragged
// distance. The moving elements are hidden and drawn moved while the drag
// lasts, and moved for good by one change at its end; a drag that moves
// nothing changes nothing.
class SpacerHandler : public ToolHandler<SpacerTool> {
 public:
  explicit SpacerHandler(SpacerTool tool);
  ~SpacerHandler() override;

  QHash<QString, RendererState> rendererStates() const override;
  bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) override;
  void onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) override;
  void onScaleEnd(const ScaleEndDetails& details, const EventContext& context) override;
  void resetInput(HandlerHost& host) override;
  void dispose(HandlerHost& host) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;

  // The movement in document coordinates.
  QPointF movement() const;
  // The document region whose elements move, to be searched turned by minus
  // the drag's rotation about its centre; none when nothing can move.
  std::optional<QRectF> movingRegion(const HandlerHost& host) const;
  // Whether a search for the moving elements is still running.
  bool isSearching() const;

 private:
  struct Shared;
  void refreshRenderers(const EventContext& context);
  static QCoro::Task<> search(std::shared_ptr<Shared> shared, std::uint64_t generation, QRectF region,
                              EventContext context);
  static void finish(Shared& shared, const EventContext& context);

  std::shared_ptr<Shared> shared_;
};

}  // namespace quillet
