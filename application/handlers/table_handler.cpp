/*
 * Draws new tables on the page and lets the pointer select, resize and restructure those already
 * there. Presses and hovers go through hitTable; a hit becomes a target (cell, line or border)
 * held with its renderer as the active selection, while a miss deselects or starts a new table.
 * Drags keep their own state, shown through createForegrounds, and are stored when they end by
 * createTable or replaceElement. onPointerDown has to run before the scale and tap methods, as it
 * records the pressed position and whether the press is used up. When a table changes or is
 * reloaded, the selection moves to its new renderer and is clamped to its rows and columns.
 */
#include <application/handlers/table_handler.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/foregrounds/table_target_indicator.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/protocol/element_events.h>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// How near a line the pointer must be to take the line rather than a cell.
constexpr double kTableHitPixels = 8;
// A new table placed by a tap, per row and per column, in document units.
constexpr double kTableTapColumnWidth = 120;
constexpr double kTableTapRowHeight = 60;

// Turns the point about the document's origin by an angle in radians: at a quarter turn (1, 0)
// becomes (0, 1). Given the camera's rotation, it yields the coordinates in which a new table is
// laid out as an upright rectangle; orientCreatedElement gets the same rotation afterwards.
QPointF tableUnrotated(QPointF p, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {p.x() * c - p.y() * s, p.x() * s + p.y() * c};
}

// A border lies on a line, so both reduce to an axis and a line number; a cell has neither and
// gives none.
std::optional<TableLineTarget> tableLineOf(const TableHitTarget& target) {
  if (const auto* border = std::get_if<TableBorderTarget>(&target)) return TableLineTarget{border->axis, border->line};
  if (const auto* line = std::get_if<TableLineTarget>(&target)) return *line;
  return std::nullopt;
}

}  // namespace

TableHitTarget resolveTableSelectionTarget(const std::optional<TableHitTarget>& selected, const TableHitTarget& hit) {
  const auto* border = std::get_if<TableBorderTarget>(&hit);
  if (!border) return hit;
  if (selected) {
    if (const auto line = tableLineOf(*selected); line && line->axis == border->axis && line->line == border->line)
      return hit;
  }
  return TableLineTarget{border->axis, border->line};
}

// Hit test -------------------------------------------------------------------------------

std::optional<TableHandler::Hit> TableHandler::hitTable(const EventContext& context, QPointF localPosition) const {
  const DocumentLoadSuccessPtr state = context.getState();
  if (!state) return std::nullopt;
  const CameraTransform camera = context.getCameraTransform();
  const QPointF g = camera.localToGlobal(localPosition);
  // In document units, so the reach stays the same on the screen: at size 2 the 8 pixels are 4
  // units. A size of zero or less counts as 1, which avoids dividing by zero.
  const double tolerance = kTableHitPixels / (camera.size > 0 ? camera.size : 1);
  const QRectF square(g.x() - tolerance, g.y() - tolerance, 2 * tolerance, 2 * tolerance);
  const PersistentLockState locks = context.host().viewLocks();
  const Renderers renderers = context.host().renderers();
  // Searched from the end of the list, so that where tables overlap the later one takes the hit.
  for (auto it = renderers.rbegin(); it != renderers.rend(); ++it) {
    auto table = std::dynamic_pointer_cast<TableRenderer>(*it);
    if (!table || !table->isVisible(square)) continue;
    const QString layer = table->layer().value_or(QString());
    if (table->layer() && !state->isLayerVisible(layer)) continue;
    // With a lock on, tables outside the current collection or layer are passed over, and a press
    // on one counts as a press on empty page, which may start a new table.
    if (locks.lockCollection() && table->element().collection() != state->currentCollection()) continue;
    if (locks.lockLayer() && layer != state->currentLayer()) continue;
    if (auto target = table->hitTarget(g, tolerance)) return Hit{std::move(table), *target};
  }
  return std::nullopt;
}

TableHitTarget TableHandler::resolveTarget(const TableRenderer& renderer, const TableHitTarget& hit) const {
  const bool active = activeRenderer_ && (renderer.element() == activeRenderer_->element());
  return resolveTableSelectionTarget(active ? activeTarget_ : std::nullopt, hit);
}

// Selection ------------------------------------------------------------------------------

void TableHandler::activateTarget(const EventContext& context, std::shared_ptr<TableRenderer> renderer,
                                  TableHitTarget target) {
  // The range end belongs to the selection before; kept, it would stretch the new one to an
  // unrelated cell.
  selectionEnd_.reset();
  activeRenderer_ = std::move(renderer);
  activeTarget_ = target;
  // Another part chosen: the panel of the one before goes.
  context.host().closeTableProperties();
  context.refreshForegrounds();
}

// Redrawing is left to the caller. Callers that have no host pass null, and the panel is then not
// closed from here.
void TableHandler::clearSelection(HandlerHost* host) {
  activeRenderer_.reset();
  activeTarget_.reset();
  selectionEnd_.reset();
  hoverRenderer_.reset();
  hoverTarget_.reset();
  if (host) host->closeTableProperties();
}

// Needed when rows or columns were removed: with row 2 selected and two rows left, the index would
// lie past the last row, 1. The std::get relies on a clamped cell still being a cell and throws
// otherwise.
void TableHandler::clampSelection(const TableElement& table) {
  const TableRenderer geometry(table);
  const auto rows = geometry.rowCount(), columns = geometry.columnCount();
  if (activeTarget_) activeTarget_ = clampTableTarget(*activeTarget_, rows, columns);
  if (selectionEnd_) selectionEnd_ = std::get<TableCellTarget>(clampTableTarget(*selectionEnd_, rows, columns));
}

// The selection, selectionEnd_ included, is left alone, so a range dragged over cells stays
// selected after the release.
void TableHandler::clearDrag() {
  rangeStart_.reset();
  dragRenderer_.reset();
  dragLine_.reset();
  dragStart_.reset();
  dragPreview_.reset();
  pasteStart_.reset();
  pasteEnd_.reset();
}

// Pointer input ---------------------------------------------------------------------------

std::optional<Qt::CursorShape> TableHandler::cursor() const {
  if (!hoverTarget_) return std::nullopt;
  if (std::holds_alternative<TableCellTarget>(*hoverTarget_)) return Qt::CrossCursor;
  const auto line = tableLineOf(*hoverTarget_);
  if (!line || line->line == 0) return std::nullopt;
  return line->axis == TableAxis::horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor;
}

QHash<QString, RendererState> TableHandler::rendererStates() const {
  QHash<QString, RendererState> states;
  // While a line drag changes the table, its preview stands in for it.
  if (dragPreview_ && dragRenderer_) states.insert(dragRenderer_->id(), RendererState::hidden);
  return states;
}

// It is not yet known whether the press becomes a tap or a drag, so the position is kept for both.
// Setting gestureConsumed_ makes the scale and tap methods pass over the rest of the gesture;
// without it the press that deselects would also create a table.
void TableHandler::onPointerDown(const PointerEvent& event, const EventContext& context) {
  pointerDownPosition_ = event.localPosition;
  borderMoved_ = false;
  gestureConsumed_ = false;
  if (event.buttons == 2 || !activeRenderer_) return;
  if (!hitTable(context, event.localPosition)) {
    // A press beside the selected table only deselects.
    clearSelection(&context.host());
    gestureConsumed_ = true;
    context.refreshForegrounds();
  }
}

void TableHandler::onPointerHover(const PointerEvent& event, const EventContext& context) {
  const auto hit = hitTable(context, event.localPosition);
  const auto before = hoverTarget_;
  if (hit) {
    hoverRenderer_ = hit->renderer;
    // Resolved against the selection, so the hover marks what a tap there would select: the whole
    // line at first, the border once its line is active.
    hoverTarget_ = resolveTarget(*hit->renderer, hit->target);
  } else {
    hoverRenderer_.reset();
    hoverTarget_.reset();
  }
  context.updateCursor(cursor());
  if (before != hoverTarget_) context.refreshForegrounds();
}

bool TableHandler::onScaleStart(const ScaleStartDetails& details, const EventContext& context) {
  if (context.getInputState().buttons == 2) return false;
  if (gestureConsumed_) return true;
  // The pointer may have travelled before the drag is recognised. The pressed position still finds
  // the line that was aimed at, which the 8 pixel reach could have lost by now.
  const QPointF at = pointerDownPosition_.value_or(details.localFocalPoint);
  const auto hit = hitTable(context, at);
  if (!hit) {
    pasteStart_ = context.getCameraTransform().localToGlobal(at);
    // Both ends equal make an empty rectangle, for which transformElements gives no table, so
    // nothing is drawn or stored until the drag moves.
    pasteEnd_ = pasteStart_;
    changeStartedDrawing(context);
    return true;
  }
  if (const auto* cell = std::get_if<TableCellTarget>(&hit->target)) {
    activateTarget(context, hit->renderer, *cell);
    // Marks the gesture as a range drag: onScaleUpdate then moves selectionEnd_ while
    // activeTarget_ keeps the first cell.
    rangeStart_ = *cell;
    hoverRenderer_.reset();
    hoverTarget_.reset();
    return true;
  }
  const auto line = tableLineOf(hit->target);
  const std::int64_t lines =
      line && line->axis == TableAxis::horizontal ? hit->renderer->rowCount() : hit->renderer->columnCount();
  if (line && line->line >= 1 && line->line <= lines) {
    dragRenderer_ = hit->renderer;
    dragLine_ = *line;
    // Measured from where the drag was recognised, not from the press, so the line does not jump
    // by the distance in between.
    dragStart_ = context.getCameraTransform().localToGlobal(details.localFocalPoint);
    dragPreview_.reset();
    borderMoved_ = false;
    activateTarget(context, hit->renderer, *line);
    return true;
  }
  activateTarget(context, hit->renderer, resolveTarget(*hit->renderer, hit->target));
  gestureConsumed_ = true;
  return true;
}

void TableHandler::onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) {
  if (gestureConsumed_) return;
  const QPointF q = context.getCameraTransform().localToGlobal(details.localFocalPoint);
  if (rangeStart_ && activeRenderer_) {
    const TableCellTarget end = activeRenderer_->cellTargetAtPosition(q);
    if (end != selectionEnd_) {
      selectionEnd_ = end;
      context.refreshForegrounds();
    }
    return;
  }
  if (!dragRenderer_ || !dragLine_ || !dragStart_) {
    if (pasteStart_) {
      pasteEnd_ = q;
      context.refreshForegrounds();
    }
    return;
  }
  // The whole drag from its start, on the table as it was: one preview, and
  // a drag back to the start changes nothing.
  const QRectF r = *dragRenderer_->rect();
  const bool horizontal = dragLine_->axis == TableAxis::horizontal;
  const double extent = horizontal ? r.height() : r.width();
  // The movement is divided by this extent below, so a table of no size cannot be resized.
  if (!(extent > 0)) return;
  const QPointF from = dragRenderer_->tablePosition(*dragStart_), to = dragRenderer_->tablePosition(q);
  const double delta = horizontal ? to.y() - from.y() : to.x() - from.x();
  const TableElement& original = dragRenderer_->element();
  // moveBorder gets the movement as a share of the table's extent: 50 units down in a table 200
  // high is 0.25.
  TableElement moved = original.moveBorder(dragLine_->axis, dragLine_->line, delta / extent);
  // Weights filled out at their old values change nothing that shows.
  const bool unchanged = moved.firstPosition() == original.firstPosition() &&
                         moved.secondPosition() == original.secondPosition() &&
                         moved.normalizedRowSizes() == original.normalizedRowSizes() &&
                         moved.normalizedColumnSizes() == original.normalizedColumnSizes();
  // Without a preview onScaleEnd stores nothing, and rendererStates no longer hides the original.
  if (unchanged)
    dragPreview_.reset();
  else
    dragPreview_ = std::move(moved);
  // Set even when the line is back where it began, so that a tap reported for the same press does
  // not change the selection.
  borderMoved_ = true;
  hoverRenderer_.reset();
  hoverTarget_.reset();
  context.refreshForegrounds();
}

void TableHandler::onScaleEnd(const ScaleEndDetails& details, const EventContext& context) {
  (void)details;
  if (dragRenderer_ && dragPreview_) {
    // Copies, because the preview is reset and the active renderer replaced before the change is
    // finished.
    const TableElement original = dragRenderer_->element(), changed = *dragPreview_;
    // replaceElement takes the layer from the active renderer, which a reload during the drag may
    // have swapped or cleared.
    activeRenderer_ = dragRenderer_;
    dragPreview_.reset();
    replaceElement(context.host(), original, changed);
  } else if (pasteStart_ && pasteEnd_ && !gestureConsumed_ && !rangeStart_ && !dragRenderer_) {
    createTable(context, unrotatedRect(context.getCameraTransform(), *pasteStart_, *pasteEnd_));
  }
  clearDrag();
  pointerDownPosition_.reset();
  gestureConsumed_ = false;
  context.refreshForegrounds();
}

// Drops the drag without storing it; a part selected when the drag began stays selected.
void TableHandler::onScaleStartAbort(const EventContext& context) {
  clearDrag();
  pointerDownPosition_.reset();
  gestureConsumed_ = false;
  context.refreshForegrounds();
}

// The order of the tests matters. Used up presses and line drags end first, then a hit selects,
// then a miss with a table selected just deselects. What is left, a miss with nothing selected,
// creates a table.
void TableHandler::onTapUp(const TapUpDetails& details, const EventContext& context) {
  pointerDownPosition_.reset();
  if (gestureConsumed_) {
    gestureConsumed_ = false;
    return;
  }
  if (borderMoved_) {
    borderMoved_ = false;
    return;
  }
  if (const auto hit = hitTable(context, details.localPosition)) {
    activateTarget(context, hit->renderer, resolveTarget(*hit->renderer, hit->target));
    return;
  }
  if (activeRenderer_) {
    clearSelection(&context.host());
    context.refreshForegrounds();
    return;
  }
  const CameraTransform camera = context.getCameraTransform();
  const QPointF corner = tableUnrotated(camera.localToGlobal(details.localPosition), camera.rotation);
  const TableTool& tool = data();
  // A constrained size of zero or less counts as not set, for width and height separately: 3
  // columns and 2 rows with neither set give 360 by 120.
  const double width = tool.constrainedWidth() > 0 ? tool.constrainedWidth() : double(tool.columns()) * kTableTapColumnWidth;
  const double height = tool.constrainedHeight() > 0 ? tool.constrainedHeight() : double(tool.rows()) * kTableTapRowHeight;
  createTable(context, QRectF(corner, QSizeF(width, height)));
}

// Normalized because a drag may go up or left: without rotation, (100, 80) to (20, 30) gives a
// rectangle at (20, 30), 80 wide and 50 high.
QRectF TableHandler::unrotatedRect(const CameraTransform& camera, QPointF a, QPointF b) {
  return QRectF(tableUnrotated(a, camera.rotation), tableUnrotated(b, camera.rotation)).normalized();
}

void TableHandler::createTable(const EventContext& context, QRectF unrotated) {
  const DocumentLoadSuccessPtr state = context.getState();
  if (!state) return;
  const CameraTransform camera = context.getCameraTransform();
  auto table = transformElements(unrotated, state->currentCollection(), camera);
  if (!table) return;
  context.addDocumentEvent(ElementsCreated({.elements = List<PadElement>({orientCreatedElement(*table, camera.rotation)}),
                                            .pageName = state->pageName()}));
  context.refresh();
}

std::optional<TableElement> TableHandler::transformElements(const QRectF& rect, const QString& collection,
                                                            const CameraTransform& camera) const {
  // Reached by a click-sized drag as well; none here means that no table is drawn or stored.
  if (!(rect.left() < rect.right()) || !(rect.top() < rect.bottom())) return std::nullopt;
  const TableTool& tool = data();
  // Checked before the cells are allocated, as their number is rows times columns.
  if (!tableSizeAllowed(tool.rows(), tool.columns())) return std::nullopt;
  TableBorderProperty border = tool.border();
  // The width is meant as seen at the current zoom: 2 at size 4 is stored as 0.5 units.
  if (tool.zoomDependent() && camera.size > 0) border = border.withWidth(border.width() / camera.size);
  std::vector<TableCellProperty> cells(std::size_t(tool.rows() * tool.columns()), TableCellProperty());
  return TableElement({.collection = collection,
                       .firstPosition = rect.topLeft(),
                       .secondPosition = rect.bottomRight(),
                       .rows = tool.rows(),
                       .columns = tool.columns(),
                       .border = border,
                       .cells = List<TableCellProperty>(std::move(cells)),
                       .fillColor = tool.fillColor()});
}

// Storing ------------------------------------------------------------------------------------

void TableHandler::replaceElement(HandlerHost& host, const TableElement& old, const TableElement& changed) {
  const DocumentLoadSuccessPtr state = host.state();
  // The change is keyed by the table's id, so a table without one cannot be stored, and the
  // selection then stays as it was.
  if (!old.id() || !state) return;
  host.addDocumentEvent(ElementsChanged(
      {.elements = Map<List<PadElement>>({{*old.id(), List<PadElement>({PadElement(changed)})}}),
       .pageName = state->pageName()}));
  const std::optional<QString> layer = activeRenderer_ ? activeRenderer_->layer() : std::nullopt;
  // Replaced at once, without waiting for the page's renderers, so that the following input and
  // foregrounds work on the changed table.
  activeRenderer_ = std::make_shared<TableRenderer>(changed, layer);
  clampSelection(changed);
  hoverRenderer_.reset();
  hoverTarget_.reset();
  // An open panel follows the table into its new renderer with the editor's
  // selection, and fits its part to the changed table.
  host.delayedBake();
  host.refresh(true);
}

// Context menu -------------------------------------------------------------------------------

void TableHandler::onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) {
  const auto hit = hitTable(context, details.localPosition);
  if (!hit) return;
  const TableHitTarget target = resolveTarget(*hit->renderer, hit->target);
  // A click on a cell within the selected range keeps the range; anywhere else the clicked part
  // becomes the selection, which drops the range.
  bool inside = false;
  if (activeRenderer_ && hit->renderer->id() == activeRenderer_->id() && activeTarget_) {
    const auto* clicked = std::get_if<TableCellTarget>(&target);
    const auto* first = std::get_if<TableCellTarget>(&*activeTarget_);
    if (clicked && first) {
      const auto range = tableCellRange(*first, selectionEnd_);
      inside = std::find(range.begin(), range.end(), *clicked) != range.end();
    }
  }
  if (!inside) activateTarget(context, hit->renderer, target);
  // The panel works on the range from its first cell, whereas the row and column entries below use
  // the clicked cell. With rows 0 to 1 selected and row 1 clicked, deleting removes row 1 alone.
  const TableHitTarget panelTarget = inside ? *activeTarget_ : target;
  const TableElement table = hit->renderer->element();
  std::shared_ptr<TableRenderer> renderer = hit->renderer;
  HandlerHost* host = &context.host();
  const AppLocalizations& texts = host->localizations();

  ContextMenuEntries entries;
  auto item = [&](QString label, bool enabled, std::function<void()> action) {
    entries.push_back(ContextMenuItem{.label = std::move(label), .action = enabled ? std::move(action) : nullptr});
  };
  // The entries act after the menu closed, when the tool may have changed.
  std::weak_ptr<TableHandler*> self = self_;
  // The entries work on the table as it was when the menu opened, so the active renderer is set
  // back to that table first, keeping its layer. If the handler is gone, nothing is changed. The
  // host is held by plain pointer and has to outlive the menu.
  auto change = [self, host, table](TableElement changed) {
    const auto handler = self.lock();
    if (!handler) return;
    TableHandler& h = **handler;
    h.activeRenderer_ = std::make_shared<TableRenderer>(table, h.activeRenderer_ ? h.activeRenderer_->layer() : std::nullopt);
    h.replaceElement(*host, table, changed);
  };
  if (const auto* cell = std::get_if<TableCellTarget>(&target)) {
    const auto r = cell->row, c = cell->column;
    // The index is the place of the new row: from row 1, before inserts at 1 and after at 2.
    // Columns work alike.
    item(texts.insertRowBefore(), true, [change, table, r] { change(table.insertRow(r)); });
    item(texts.insertRowAfter(), true, [change, table, r] { change(table.insertRow(r + 1)); });
    // At least two rows are needed, so that one remains; a disabled entry gets no action.
    item(texts.deleteRow(), table.rows() >= 2, [change, table, r] { change(table.removeRow(r)); });
    item(texts.insertColumnBefore(), true, [change, table, c] { change(table.insertColumn(c)); });
    item(texts.insertColumnAfter(), true, [change, table, c] { change(table.insertColumn(c + 1)); });
    item(texts.deleteColumn(), table.columns() >= 2, [change, table, c] { change(table.removeColumn(c)); });
  }
  item(texts.properties(), true,
       [self, host, renderer, panelTarget] {
         if (const auto handler = self.lock()) (*handler)->openTargetProperties(*host, renderer, panelTarget);
       });
  item(texts.delete_(), true, [self, host, table] {
    // The removal needs the host and the id but not the handler, so it also happens when the tool
    // has changed meanwhile; just clearing the selection depends on the handler.
    const DocumentLoadSuccessPtr state = host->state();
    if (table.id() && state)
      host->addDocumentEvent(ElementsRemoved({.elements = List<QString>({*table.id()}), .pageName = state->pageName()}));
    if (const auto handler = self.lock()) (*handler)->clearSelection(host);
    host->delayedBake();
    host->refresh(true);
  });
  host->showContextMenu(details.localPosition, std::move(entries));
  context.refreshForegrounds();
}

void TableHandler::openTargetProperties(HandlerHost& host, std::shared_ptr<TableRenderer> renderer,
                                        TableHitTarget target) {
  // Set again, since the selection may have moved between opening the menu and choosing the entry.
  // selectionEnd_ is passed on as it stands now, so a kept range reaches the panel.
  activeRenderer_ = renderer;
  activeTarget_ = target;
  host.showTableProperties(std::move(renderer), TableSelectionTarget{target, selectionEnd_});
  host.refreshForegrounds();
}

std::vector<ColorToolbar::Toggle> TableHandler::toolbarActions(HandlerHost& host) {
  HandlerHost* at = &host;
  // Held by value, as the button may be pressed after this call has returned.
  const Tool tool = this->tool();
  return {ColorToolbar::Toggle{.tooltip = host.localizations().properties(),
                               .selected = false,
                               .onPressed = [at, tool] { at->showToolProperties(tool); }}};
}

// Foregrounds and lifecycle -------------------------------------------------------------------

Renderers TableHandler::createForegrounds(HandlerHost& host, const DocumentPage& page,
                                          const std::optional<Area>& area) {
  (void)page, (void)area;
  Renderers result;
  if (pasteStart_ && pasteEnd_) {
    const CameraTransform camera = host.camera();
    const DocumentLoadSuccessPtr state = host.state();
    // Built by the same two steps as in createTable, so the draft has the shape that will be
    // stored. Without a loaded document it is still drawn, with no collection name.
    if (auto table = transformElements(unrotatedRect(camera, *pasteStart_, *pasteEnd_),
                                       state ? state->currentCollection() : QString(), camera)) {
      auto drawn = orientCreatedElement(*table, camera.rotation);
      result.push_back(std::make_shared<TableRenderer>(*drawn.as<TableElement>()));
    }
  }
  if (dragPreview_) result.push_back(std::make_shared<TableRenderer>(*dragPreview_));
  if (hoverRenderer_ && hoverTarget_)
    result.push_back(std::make_shared<TableTargetIndicatorRenderer>(hoverRenderer_->element(), *hoverTarget_, false));
  if (activeRenderer_ && activeTarget_) {
    // While a line is dragged, the mark follows the preview; drawn on the original it would stay
    // at the old position.
    const TableElement& shown = dragPreview_ ? *dragPreview_ : activeRenderer_->element();
    result.push_back(std::make_shared<TableTargetIndicatorRenderer>(shown, *activeTarget_, true, selectionEnd_));
  }
  return result;
}

// Stores nothing: a drag still running is dropped with its preview, and the foregrounds are
// refreshed to remove what it drew.
void TableHandler::resetInput(HandlerHost& host) {
  clearSelection(&host);
  clearDrag();
  pointerDownPosition_.reset();
  gestureConsumed_ = false;
  host.refreshForegrounds();
}

void TableHandler::dispose(HandlerHost& host) {
  // The panel of a table goes with the tool that edits it.
  clearSelection(&host);
  clearDrag();
}

// Returns whether the update concerned the selected table. Its renderer is matched by id and
// replaced by the first table among the new ones, with the selection clamped, since rows or
// columns may have gone.
bool TableHandler::onRendererUpdated(const std::shared_ptr<RendererBase>& old, const Renderers& updated) {
  if (!activeRenderer_ || !old || old->id() != activeRenderer_->id()) return false;
  std::shared_ptr<TableRenderer> next;
  for (const auto& renderer : updated)
    if ((next = std::dynamic_pointer_cast<TableRenderer>(renderer))) break;
  // No table took its place, so there is nothing left to select.
  if (!next) {
    clearSelection(nullptr);
    return true;
  }
  activeRenderer_ = next;
  clampSelection(next->element());
  hoverRenderer_.reset();
  hoverTarget_.reset();
  return true;
}

// The hover is dropped in any case, as it holds a renderer from before the reload; the next
// pointer move finds it again.
void TableHandler::onRenderersReloaded(const Renderers& renderers) {
  hoverRenderer_.reset();
  hoverTarget_.reset();
  if (!activeRenderer_) return;
  const QString id = activeRenderer_->id();
  for (const auto& renderer : renderers) {
    auto table = std::dynamic_pointer_cast<TableRenderer>(renderer);
    // The id carries the selection over to the new renderer. If no table has it any more, the loop
    // runs out and the selection is cleared.
    if (!table || table->id() != id) continue;
    activeRenderer_ = std::move(table);
    clampSelection(activeRenderer_->element());
    return;
  }
  clearSelection(nullptr);
}

}  // namespace quillet
