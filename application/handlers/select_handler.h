#pragma once

// The select tool: picks elements by tap, rubber band or lasso, keeps them
// as a list of renderers, and puts the transform box around them. A drag of
// the box moves, scales or rotates them: while it lasts the elements are
// hidden and their transformed copies drawn as foregrounds, and only its end
// sends one change to the document, so one drag is one undo step. It also
// copies, cuts, pastes, duplicates, deletes, flips and arranges the selection.

#include <application/handlers/handler_mixins.h>
#include <application/renderers/foregrounds/rect_selection_foreground.h>
#include <quillet_api/models/tool/selection_tools.h>
#include <quillet_api/protocol/element_events.h>

#include <functional>
#include <optional>

namespace quillet {

// The media type a copied selection goes to the clipboard under.
QString selectionClipboardMimeType();

class SelectHandler : public ToolHandler<SelectTool> {
 public:
  using ToolHandler::ToolHandler;

  std::optional<Qt::CursorShape> cursor() const override { return transformManager_.cursor(); }
  QHash<QString, RendererState> rendererStates() const override;

  bool canChange(const PointerEvent& event, const EventContext& context) override;
  void onPointerHover(const PointerEvent& event, const EventContext& context) override;
  bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) override;
  void onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) override;
  void onScaleEnd(const ScaleEndDetails& details, const EventContext& context) override;
  void onTapUp(const TapUpDetails& details, const EventContext& context) override;
  void onLongPressEnd(const LongPressDetails& details, const EventContext& context) override;
  void onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) override;
  void onContextMenu(QPointF localPosition, const EventContext& context) override;
  HandlerActions getActions(HandlerHost& host) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;
  void resetInput(HandlerHost& host) override;
  void dispose(HandlerHost& host) override;

  void selectWhenCreated(const QSet<QString>& ids) override { pendingSelection_ = ids; }
  bool onRenderersCreated(const Renderers& renderers) override;
  bool onRendererUpdated(const std::shared_ptr<RendererBase>& old, const Renderers& updated) override;
  void onRenderersReloaded(const Renderers& renderers) override;

  const Renderers& selectedRenderers() const { return selected_; }
  const RectSelectionForegroundManager& transformManager() const { return transformManager_; }
  bool isTransforming() const { return transformManager_.transformStart().has_value(); }
  bool isDuplicating() const { return isDuplicating_; }

  // The union of the selected renderers' painted bounds, empty ones skipped.
  std::optional<QRectF> getSelectionRect() const;
  // Starts a transform on a handle (none: a move), finishing one that runs;
  // `next` replaces the selection first. With `duplicate` the transform
  // places copies and leaves the selected elements where they are.
  void transform(HandlerHost& host, std::optional<SelectionTransformCorner> corner, bool duplicate = false,
                 std::optional<Renderers> next = std::nullopt, std::optional<QPointF> position = std::nullopt);
  // Puts the selection on the clipboard; when cutting, removes the elements
  // only once the clipboard holds them. False when nothing was copied.
  bool copySelection(HandlerHost& host, bool cut);
  // The elements a copied selection holds, under new ids, with the
  // selection's top-left corner at the document point; false when the
  // clipboard holds no selection.
  bool paste(HandlerHost& host, QPointF documentPoint);
  // Copies of the selection following the pointer until a tap places them.
  void duplicateSelection(HandlerHost& host);
  void deleteSelection(HandlerHost& host);
  void arrangeSelection(HandlerHost& host, Arrangement arrangement);
  // Mirrors the selection about the centre line of its bounds: one change.
  void flipSelection(HandlerHost& host, Qt::Orientation axis);
  // Every element renderer of the page that passes the filter (none: all).
  void selectAll(HandlerHost& host, const std::function<bool(const RendererBase&)>& filter = {});
  void clearSelection(HandlerHost& host);

 private:
  struct PendingHit {
    std::optional<SelectionTransformCorner> corner;
    QPointF position;
  };

  void updateSelectionRect(std::optional<double> rotation = std::nullopt);
  void syncSelectionRotation(const CameraTransform& camera);
  void clearFreeSelection();
  bool isSelectionHit(QPointF documentPoint, const EventContext& context) const;
  void onSelectionAdd(const EventContext& context, QPointF localPosition, bool forceToggle);
  // The elements context menu at a view point; an element under it outside
  // the box becomes the selection first, unless Control is held.
  void onSelectionContext(const EventContext& context, QPointF localPosition, bool pickHit = true);
  void updateTransformPosition(QPointF documentPoint, const EventContext& context);
  std::optional<Renderers> submitTransform(HandlerHost& host);
  std::optional<Renderers> getTransformed() const;
  void addToSelection(const Renderers& hits);

  RectSelectionForegroundManager transformManager_{true};
  Renderers selected_;
  // Ids of elements on their way that become the selection when they come.
  QSet<QString> pendingSelection_;
  bool isDuplicating_ = false;
  std::optional<QPointF> rubberBandStart_;
  std::shared_ptr<RectSelectionForegroundRenderer> rubberBand_;
  double rubberBandRotation_ = 0;
  std::optional<std::vector<QPointF>> lassoPoints_;
  std::optional<PendingHit> pendingHit_;
  std::optional<QPointF> lastPointer_;
  // The picture a large selection is dragged as; painted at the drag's start.
  std::shared_ptr<SelectionPictureRenderer> picture_;
};

}  // namespace quillet
