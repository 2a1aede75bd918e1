#pragma once

// The table tool: a drag on empty canvas draws a table, a tap places one of
// the tool's size. On a table it selects a cell, a cell range (dragging from
// a cell), a whole row or column line, or one border segment, and it resizes
// rows and columns by dragging their lines. A line drag is previewed: the
// table is hidden and its changed copy drawn as a foreground, and only the
// end of the drag stores it, so one drag is one change and one undo step.
// The context menu inserts and deletes rows and columns, opens the part's
// properties and deletes the table.

#include <application/handlers/handler_mixins.h>
#include <application/renderers/elements/table_renderer.h>
#include <quillet_api/models/tool/table_tool.h>

#include <memory>
#include <optional>

namespace quillet {

// The part to select for a hit, given what is selected: a first press on a
// border selects its whole line, a press on the selected line (or one of its
// segments) the single segment; cells stay cells.
TableHitTarget resolveTableSelectionTarget(const std::optional<TableHitTarget>& selected, const TableHitTarget& hit);

class TableHandler : public ColoredHandler<ToolHandler<TableTool>> {
 public:
  using ColoredHandler::ColoredHandler;

  std::optional<Qt::CursorShape> cursor() const override;
  QHash<QString, RendererState> rendererStates() const override;

  void onPointerDown(const PointerEvent& event, const EventContext& context) override;
  void onPointerHover(const PointerEvent& event, const EventContext& context) override;
  bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) override;
  void onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) override;
  void onScaleEnd(const ScaleEndDetails& details, const EventContext& context) override;
  void onScaleStartAbort(const EventContext& context) override;
  void onTapUp(const TapUpDetails& details, const EventContext& context) override;
  void onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;
  void resetInput(HandlerHost& host) override;
  void dispose(HandlerHost& host) override;
  bool onRendererUpdated(const std::shared_ptr<RendererBase>& old, const Renderers& updated) override;
  // An undo or a reload: the selected table is looked up anew by its id.
  void onRenderersReloaded(const Renderers& renderers) override;

  // A new table of the tool between the corners of the rectangle (in the
  // camera's unrotated frame); none for an empty rectangle.
  std::optional<TableElement> transformElements(const QRectF& rect, const QString& collection,
                                                const CameraTransform& camera) const;

  const std::shared_ptr<TableRenderer>& activeTable() const { return activeRenderer_; }
  const std::optional<TableHitTarget>& activeTarget() const { return activeTarget_; }
  const std::optional<TableCellTarget>& selectionEnd() const { return selectionEnd_; }
  const std::optional<TableHitTarget>& hoverTarget() const { return hoverTarget_; }
  // The table a line drag would store now; none outside a drag or while it
  // changes nothing.
  const std::optional<TableElement>& dragPreview() const { return dragPreview_; }

  // Stores a changed table (one change, one undo step) and keeps editing it.
  void replaceElement(HandlerHost& host, const TableElement& old, const TableElement& changed);
  // Shows the property panel of the part (the selection's first corner for
  // a click inside a selected range) in the editor's property card.
  void openTargetProperties(HandlerHost& host, std::shared_ptr<TableRenderer> renderer, TableHitTarget target);

 protected:
  std::vector<ColorToolbar::Toggle> toolbarActions(HandlerHost& host) override;

 private:
  struct Hit {
    std::shared_ptr<TableRenderer> renderer;
    TableHitTarget target;
  };
  std::optional<Hit> hitTable(const EventContext& context, QPointF localPosition) const;
  TableHitTarget resolveTarget(const TableRenderer& renderer, const TableHitTarget& hit) const;
  void activateTarget(const EventContext& context, std::shared_ptr<TableRenderer> renderer, TableHitTarget target);
  // Forgets selection and hover, and closes a table panel the host shows.
  void clearSelection(HandlerHost* host);
  void clampSelection(const TableElement& table);
  void clearDrag();
  void createTable(const EventContext& context, QRectF unrotated);
  // The rectangle between two document points in the camera's unrotated frame.
  static QRectF unrotatedRect(const CameraTransform& camera, QPointF a, QPointF b);

  std::shared_ptr<TableRenderer> activeRenderer_;
  std::optional<TableHitTarget> activeTarget_;
  std::optional<TableCellTarget> selectionEnd_;
  std::shared_ptr<TableRenderer> hoverRenderer_;
  std::optional<TableHitTarget> hoverTarget_;
  std::optional<TableCellTarget> rangeStart_;
  std::shared_ptr<TableRenderer> dragRenderer_;
  std::optional<TableLineTarget> dragLine_;
  std::optional<QPointF> dragStart_;
  std::optional<TableElement> dragPreview_;
  std::optional<QPointF> pointerDownPosition_;
  // The document points a drag on empty canvas spans.
  std::optional<QPointF> pasteStart_;
  std::optional<QPointF> pasteEnd_;
  bool gestureConsumed_ = false;
  bool borderMoved_ = false;
  // The panel's controls reach the handler only while it lives.
  std::shared_ptr<TableHandler*> self_ = std::make_shared<TableHandler*>(this);
};

}  // namespace quillet
