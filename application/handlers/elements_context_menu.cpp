/*
 * Builds the select tool's menu as plain entries whose actions run later, when one is chosen.
 * Without a selection rectangle the menu is Paste alone; otherwise the clipboard entries come
 * first, then the arrange and operation groups, entries for a lone element, properties and those
 * of an area menu over the selection's rectangle. Actions made here pass through one wrapper that
 * checks that handler and document are still live. Most of them read the selection at the click,
 * while the edit and export actions carry a copy of their element from when the menu was built.
 */
#include <application/handlers/elements_context_menu.h>

#include <application/handlers/area_context_menu.h>
#include <application/handlers/handler_host.h>
#include <application/handlers/polygon_handler.h>
#include <application/handlers/select_handler.h>
#include <application/i18n/app_localizations.h>
#include <application/models/element_file_kind.h>
#include <application/renderers/renderer.h>
#include <application/renderers/visualizer/icon_glyph.h>

#include <async_state/async/detach.h>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace quillet {

namespace {

// Glyphs of the icon font, from its one table.
const char32_t kPasteIcon = iconGlyph("menu.paste").light, kCutIcon = iconGlyph("menu.cut").light,
               kCopyIcon = iconGlyph("menu.copy").light, kDuplicateIcon = iconGlyph("menu.duplicate").light,
               kDeleteIcon = iconGlyph("menu.delete").light, kArrangeIcon = iconGlyph("menu.arrange").light,
               kOperationsIcon = iconGlyph("menu.operations").light,
               kPropertiesIcon = iconGlyph("menu.properties").light, kEditIcon = iconGlyph("menu.edit").light,
               kExportIcon = iconGlyph("menu.export").light;

// One row of the arrange submenu; the order of the array is the order shown.
struct ArrangeItem {
  Arrangement arrangement;
  char32_t icon;
};
constexpr std::array kArrangeItems{ArrangeItem{Arrangement::forward, 57452}, ArrangeItem{Arrangement::backward, 57432},
                                   ArrangeItem{Arrangement::front, 57486}, ArrangeItem{Arrangement::back, 57406}};

QString arrangementLabel(const AppLocalizations& l10n, Arrangement arrangement) {
  switch (arrangement) {
    case Arrangement::forward: return l10n.bringForward();
    case Arrangement::backward: return l10n.sendBackward();
    case Arrangement::front: return l10n.bringToFront();
    case Arrangement::back: return l10n.sendToBack();
  }
  return {};
}

char32_t operationIcon(RendererOperation operation) {
  switch (operation) {
    case RendererOperation::invert: return 57740;
    case RendererOperation::background: return 58258;
    case RendererOperation::grayscale: return 59080;
    case RendererOperation::flipHorizontal: return 60778;
    case RendererOperation::flipVertical: return 60780;
  }
  return 0;
}

QString operationLabel(const AppLocalizations& l10n, RendererOperation operation) {
  switch (operation) {
    case RendererOperation::invert: return l10n.invert();
    case RendererOperation::background: return l10n.background();
    case RendererOperation::grayscale: return l10n.grayscale();
    case RendererOperation::flipHorizontal: return l10n.flipHorizontal();
    case RendererOperation::flipVertical: return l10n.flipVertical();
  }
  return {};
}

// The operations the selection offers: those any selected renderer offers of
// its own (image operations, each run on the renderers that offer it), then
// the two flips, which act on the whole selection.
std::vector<RendererOperation> offeredOperations(const Renderers& selected) {
  // Keeps the order of first appearance and lists a renderer's operation once. If one image offers
  // invert and a second offers invert and grayscale, the result is invert, grayscale and then the
  // flips.
  std::vector<RendererOperation> offered;
  for (const auto& renderer : selected)
    for (const RendererOperation operation : renderer->operations())
      if (std::find(offered.begin(), offered.end(), operation) == offered.end()) offered.push_back(operation);
  offered.push_back(RendererOperation::flipHorizontal);
  offered.push_back(RendererOperation::flipVertical);
  return offered;
}

// Sends each renderer's changed asset to the bloc. Renderers change their
// pictures without waiting, so this completes before the action returns.
QCoro::Task<> runRendererOperation(std::shared_ptr<RendererBase> renderer, RendererOperation operation,
                                   HandlerHost* host) {
  // The renderer is held by value in the coroutine's frame, so it stays alive across the await
  // even after the selection has let go of it. The host is a plain pointer and must outlive the
  // task.
  auto running = renderer->runOperation(operation);
  const auto changed = co_await running;
  // An operation that reports no change sends no event, so the document is left as it was.
  if (changed) host->addDocumentEvent(AssetUpdated({.path = changed->path, .data = changed->bytes}));
}

// Runs an action only while the handler that built the menu is still the
// editor's handler and the document is being edited: the menu may outlive
// either.
std::function<void()> guarded(HandlerHost& host, SelectHandler& handler, std::function<void(SelectHandler&)> act) {
  // The handler is kept as a plain pointer and compared with the active one before it is
  // dereferenced, so an action left over from a replaced handler returns without touching it. The
  // host is captured by reference and must outlive the menu.
  return [&host, target = &handler, act = std::move(act)] {
    if (host.activeHandler() != target || !host.state()) return;
    act(*target);
  };
}

// The entry a lone selected element offers of its own: a polygon opens in
// the polygon tool, installed for the edit beside the select tool.
std::optional<ContextMenuItem> elementEntry(HandlerHost& host, SelectHandler& handler, const Renderers& selected) {
  if (selected.size() != 1) return std::nullopt;
  const auto* polygon = dynamic_cast<const Renderer<PolygonElement>*>(selected.front().get());
  if (!polygon) return std::nullopt;
  // The element is copied into the action, because the selection it came from is cleared before
  // the polygon tool is installed. The tool starts with the element's own property.
  return ContextMenuItem{host.localizations().edit(), kEditIcon,
                         guarded(host, handler, [&host, element = polygon->element()](SelectHandler& h) {
                           h.clearSelection(host);
                           host.changeTemporaryHandler(Tool(PolygonTool({.property = element.property()})),
                                                       TemporaryState::allowClick,
                                                       [&host, element](Handler& installed) {
                                                         // The callback gets the handler as its base type. If
                                                         // that is not a polygon handler, no edit begins and
                                                         // neither refresh runs.
                                                         auto* editor = dynamic_cast<PolygonHandler*>(&installed);
                                                         if (!editor) return;
                                                         editor->editElement(element);
                                                         // Hides the stored copy and shows the editable one with its
                                                         // bar.
                                                         host.refresh(true);
                                                         host.refreshToolbar();
                                                       });
                         })};
}

// One image, SVG or Markdown element saves the data it holds.
std::optional<ContextMenuItem> exportEntry(HandlerHost& host, SelectHandler& handler, const Renderers& selected) {
  if (selected.size() != 1 || !selected.front()->sourceElement()) return std::nullopt;
  // Copied, since the action runs after this function has returned and clears the selection before
  // it exports.
  const PadElement element = *selected.front()->sourceElement();
  // An element that maps to no file kind has nothing to save, so the menu gets no export entry.
  if (!elementFileKind(element)) return std::nullopt;
  return ContextMenuItem{host.localizations().export_(), kExportIcon,
                         guarded(host, handler, [&host, element](SelectHandler& h) {
                           h.clearSelection(host);
                           host.exportElement(element);
                         })};
}

}  // namespace

ContextMenuEntries buildElementsContextMenu(HandlerHost& host, SelectHandler& handler, QPointF localPosition) {
  const AppLocalizations& l10n = host.localizations();
  ContextMenuEntries entries;
  if (!handler.getSelectionRect()) {
    // Converted while the menu is being built, so a camera move before the click does not shift
    // where the paste lands.
    const QPointF at = host.camera().localToGlobal(localPosition);
    entries.push_back(ContextMenuItem{l10n.paste(), kPasteIcon, guarded(host, handler, [&host, at](SelectHandler& h) {
                                        // Not a selection of ours: the editor's paste takes the clipboard.
                                        if (!h.paste(host, at)) host.invokeIntent(ApplicationIntent::paste);
                                      })});
    return entries;
  }
  // Cut and copy share one call; the flag passed to copySelection is what tells them apart.
  entries.push_back(ContextMenuItem{
      l10n.cut(), kCutIcon, guarded(host, handler, [&host](SelectHandler& h) { h.copySelection(host, true); })});
  entries.push_back(ContextMenuItem{
      l10n.copy(), kCopyIcon, guarded(host, handler, [&host](SelectHandler& h) { h.copySelection(host, false); })});
  entries.push_back(ContextMenuItem{l10n.duplicate(), kDuplicateIcon,
                                    guarded(host, handler, [&host](SelectHandler& h) { h.duplicateSelection(host); })});
  entries.push_back(ContextMenuItem{l10n.delete_(), kDeleteIcon, guarded(host, handler, [&host](SelectHandler& h) {
                                      h.deleteSelection(host);
                                      host.delayedBake();
                                    })});

  ContextMenuGroup arrange{l10n.arrange(), kArrangeIcon, {}};
  for (const ArrangeItem& item : kArrangeItems)
    arrange.items.push_back(ContextMenuItem{arrangementLabel(l10n, item.arrangement), item.icon,
                                            guarded(host, handler, [&host, a = item.arrangement](SelectHandler& h) {
                                              // Arranging works on the current selection, so it
                                              // has to come before the clearing.
                                              h.arrangeSelection(host, a);
                                              h.clearSelection(host);
                                            })});
  entries.push_back(std::move(arrange));

  ContextMenuGroup operations{l10n.operations(), kOperationsIcon, {}};
  // The operations are read from the selection when the menu is built, but the renderers they run
  // on are read when the entry is clicked.
  for (const RendererOperation operation : offeredOperations(handler.selectedRenderers())) {
    if (operation != RendererOperation::flipHorizontal && operation != RendererOperation::flipVertical) {
      operations.items.push_back(ContextMenuItem{operationLabel(l10n, operation), operationIcon(operation),
                                                 guarded(host, handler, [&host, operation](SelectHandler& h) {
                                                   // Taken before the selection is cleared, which would
                                                   // otherwise leave no renderers to run on.
                                                   const Renderers selected = h.selectedRenderers();
                                                   h.clearSelection(host);
                                                   for (const auto& renderer : selected) {
                                                     const auto ops = renderer->operations();
                                                     // One renderer offering the operation is enough for
                                                     // the entry to appear, so the action checks again
                                                     // for each. With two selected and only one offering
                                                     // grayscale, the other is skipped.
                                                     if (std::find(ops.begin(), ops.end(), operation) == ops.end())
                                                       continue;
                                                     // One task per renderer, so each changed asset is
                                                     // sent as an event of its own.
                                                     detach(runRendererOperation(renderer, operation, &host),
                                                            QStringLiteral("Changing an image"));
                                                   }
                                                   host.delayedBake();
                                                 })});
      continue;
    }
    // Only the two flips get past the branch above, so whatever is not the horizontal one is the
    // vertical one.
    const Qt::Orientation axis = operation == RendererOperation::flipHorizontal ? Qt::Horizontal : Qt::Vertical;
    operations.items.push_back(ContextMenuItem{operationLabel(l10n, operation), operationIcon(operation),
                                               guarded(host, handler, [&host, axis](SelectHandler& h) {
                                                 // Called once for the whole selection rather than
                                                 // per renderer, and while the selection is still
                                                 // set.
                                                 h.flipSelection(host, axis);
                                                 h.clearSelection(host);
                                               })});
  }
  entries.push_back(std::move(operations));
  // Both helpers return an entry only for a selection of exactly one renderer, so a larger
  // selection adds neither.
  if (auto own = elementEntry(host, handler, handler.selectedRenderers())) entries.push_back(std::move(*own));
  if (auto exporting = exportEntry(host, handler, handler.selectedRenderers()))
    entries.push_back(std::move(*exporting));

  entries.push_back(
      ContextMenuItem{l10n.properties(), kPropertiesIcon, guarded(host, handler, [&host](SelectHandler& h) {
                        // This copy outlives the clearing and is what the property panel is given.
                        const Renderers selected = h.selectedRenderers();
                        h.clearSelection(host);
                        host.showProperties(selected);
                      })});
  // What acts on the selection's rectangle and its elements, as an area's menu does.
  const DocumentLoadSuccessPtr state = host.state();
  // Without a document state or a rectangle the area entries are left out and the menu ends with
  // the properties.
  const std::optional<QRectF> rect = handler.getSelectionRect();
  if (state && rect) {
    // Elements without an id are left out, as the area menu is told of its elements by id alone.
    QStringList ids;
    for (const auto& renderer : handler.selectedRenderers())
      if (const auto element = elementOf(*renderer); element && element->id()) ids.push_back(*element->id());
    // Made from the selection's rectangle only to ask for the entries; it is not added to the
    // document here.
    const Area area({.width = rect->width(), .height = rect->height(), .position = rect->topLeft()});
    for (CanvasMenuEntry& entry : buildGeneralAreaContextMenu(host, *state, area, ids)) {
      // Another collection or layer ends the selection; an export or a pack keeps it.
      if (auto* item = std::get_if<ContextMenuItem>(&entry); item && item->label != l10n.addToPack())
        item->action = guarded(host, handler, [&host, action = item->action](SelectHandler& h) {
          action();
          h.clearSelection(host);
        });
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

}  // namespace quillet
