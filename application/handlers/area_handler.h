#pragma once

// The area tool: a drag on empty canvas draws a new area (held to the tool's
// width, height or ratio), which is named and created; a tap selects an
// area, a drag of its box moves or resizes it; a secondary tap or a touch
// long press opens the area's menu (area_context_menu), after asking which
// area is meant when several lie under the pointer.

#include <application/handlers/handler.h>
#include <application/renderers/foregrounds/rect_selection_foreground.h>
#include <quillet_api/models/tool/drawing_tools.h>

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class AreaHandler : public ToolHandler<AreaTool> {
 public:
  explicit AreaHandler(AreaTool tool);
  ~AreaHandler() override;

  const std::optional<Area>& currentArea() const { return currentArea_; }
  // The area being drawn, normalised; none while nothing is drawn.
  std::optional<QRectF> currentRect() const;
  const RectSelectionForegroundManager& transformManager() const { return transformManager_; }

  bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) override;
  void onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) override;
  void onScaleEnd(const ScaleEndDetails& details, const EventContext& context) override;
  void onScaleStartAbort(const EventContext& context) override;
  void onTapUp(const TapUpDetails& details, const EventContext& context) override;
  void onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) override;
  void onPointerDown(const PointerEvent& event, const EventContext& context) override;
  void onLongPressEnd(const LongPressDetails& details, const EventContext& context) override;
  void onPointerHover(const PointerEvent& event, const EventContext& context) override;
  bool canChange(const PointerEvent& event, const EventContext& context) override;
  std::optional<Qt::CursorShape> cursor() const override { return transformManager_.cursor(); }
  void onDocumentUpdated(const DocumentLoadSuccessPtr& now, const DocumentLoadSuccessPtr& before) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;
  void resetInput(HandlerHost& host) override;

 private:
  QPointF documentPoint(QPointF local, const EventContext& context) const;
  void startArea(QPointF point, bool centered);
  void clearDrawing();
  void setCurrentArea(std::optional<Area> area);
  void updateArea();
  QCoro::Task<> finishDrawing(HandlerHost* host, QRectF rect, std::shared_ptr<bool> alive);
  void inspectArea(QPointF local, const EventContext& context);
  QCoro::Task<> chooseArea(HandlerHost* host, QPointF local, std::vector<Area> candidates, QStringList names,
                           std::shared_ptr<bool> alive);
  void openAreaMenu(HandlerHost& host, QPointF local, const Area& area);

  RectSelectionForegroundManager transformManager_{false};
  std::optional<QPointF> startPosition_;
  std::optional<QPointF> currentPosition_;
  bool centered_ = false;
  std::optional<Area> currentArea_;
  bool inspectOnLongPress_ = false;
  // Cleared when the handler goes, so a dialog that answers late touches nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The point a drag from start reaches under the tool's constraints; Shift
// turns a configured ratio off, or squares the area when none is set.
QPointF constrainAreaCorner(const AreaTool& tool, QPointF start, QPointF point, bool shift);

// A name for a new area on the page: the first free default name, or what
// the user types when ask is set (not empty, not an existing area's name);
// none when the dialog is cancelled.
QCoro::Task<std::optional<QString>> createAreaName(HandlerHost& host, DocumentPage page, bool ask);

// The error for an area name on the page, or none when it may be used; own
// is the area's present name, which it may keep.
std::optional<QString> validateAreaName(const DocumentPage& page, const QString& name,
                                        const std::optional<QString>& own = std::nullopt);

}  // namespace quillet
