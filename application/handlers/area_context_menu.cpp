/*
 * Builds the menu entries for an area and carries out what they ask for. Each builder fixes
 * labels, ids and page names at once and stores copies in the entries' actions, which run later,
 * when the user picks one. Actions that need an answer first start a detached coroutine, which
 * asks through the host and then sends a document event; the others send their event or call the
 * host directly. The host is kept as a raw pointer, so it must outlive both the menu and any
 * question still open.
 */
#include <application/handlers/area_context_menu.h>

#include <application/handlers/area_handler.h>
#include <application/handlers/handler.h>
#include <application/helpers/area_helper.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/renderer.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <async_state/async/detach.h>
#include <quillet_api/models/export/export_preset.h>

namespace quillet {

namespace {

// The parameters are taken by value because the coroutine suspends while the user types, and
// references to the caller's objects could end before it resumes.
QCoro::Task<> renameArea(HandlerHost* host, QString pageName, Area target, DocumentPage page) {
  auto asking = host->askName(NameRequest{
      .title = host->localizations().rename(),
      .initial = target.name(),
      .button = host->localizations().rename(),
      .validate = [page, own = target.name()](const QString& name) { return validateAreaName(page, name, own); }});
  const std::optional<QString> name = co_await asking;
  // A cancelled question and an unchanged name both end here, so neither puts an event into the
  // document.
  if (!name || *name == target.name()) co_return;
  // The old name tells which area to change; the area passed along already carries the new one.
  host->addDocumentEvent(AreaChanged({.name = target.name(), .area = target.withName(*name), .pageName = pageName}));
}

QCoro::Task<> duplicateArea(HandlerHost* host, Area target, std::vector<PageChoice> pages) {
  auto choosing = host->choosePages(std::move(pages));
  const std::optional<QStringList> chosen = co_await choosing;
  // Confirming with no page ticked is treated like cancelling. Otherwise a single event covers all
  // chosen pages.
  if (!chosen || chosen->isEmpty()) co_return;
  host->addDocumentEvent(AreasDuplicated({.area = target, .pages = List<QString>(chosen->begin(), chosen->end())}));
}

QCoro::Task<> changeCollection(HandlerHost* host, QStringList elements, QString pageName) {
  auto asking = host->askName(
      NameRequest{.title = host->localizations().changeCollection(), .button = host->localizations().update()});
  const std::optional<QString> name = co_await asking;
  // Only a missing answer stops the change.
  if (!name) co_return;
  host->addDocumentEvent(ElementsCollectionChanged(
      {.elements = List<QString>(elements.begin(), elements.end()), .collection = *name, .pageName = pageName}));
}

}  // namespace

// Membership is the area recorded on the renderer, not a test of whether the element's bounds
// overlap the rectangle.
std::vector<PadElement> areaElements(const HandlerHost& host, const Area& area) {
  std::vector<PadElement> elements;
  QStringList ids;
  for (const auto& renderer : host.renderers()) {
    if (!renderer || renderer->area() != area) continue;
    const std::optional<PadElement> element = elementOf(*renderer);
    // Elements without an id cannot be addressed by later events and are left out. An id seen
    // before is skipped, so renderers with ids a, b, a give a and b.
    if (!element || !element->id() || ids.contains(*element->id())) continue;
    ids.push_back(*element->id());
    elements.push_back(*element);
  }
  return elements;
}

// Walks the renderers rather than the ids, so asking for c, a among renderers a, b, c gives a, c.
// Ids that no longer have a renderer are dropped without notice.
std::vector<PadElement> elementsWithIds(const HandlerHost& host, const QStringList& ids) {
  std::vector<PadElement> elements;
  QStringList seen;
  for (const auto& renderer : host.renderers()) {
    const std::optional<PadElement> element = renderer ? elementOf(*renderer) : std::nullopt;
    if (!element || !element->id() || !ids.contains(*element->id()) || seen.contains(*element->id())) continue;
    seen.push_back(*element->id());
    elements.push_back(*element);
  }
  return elements;
}

QStringList areaElementIds(const HandlerHost& host, const Area& area) {
  QStringList ids;
  // The id is dereferenced unchecked because areaElements returns only elements that have one.
  for (const PadElement& element : areaElements(host, area)) ids.push_back(*element.id());
  return ids;
}

ContextMenuEntries buildAreaContextMenu(HandlerHost& host, const DocumentLoadSuccess& state, const Area& area,
                                        AreaMenuOptions options) {
  // The actions copy this pointer, since the reference parameter ends with the call.
  HandlerHost* h = &host;
  const AppLocalizations& texts = host.localizations();
  const QString pageName = options.pageName.value_or(state.pageName());
  ContextMenuEntries entries;
  if (options.canvas) {
    // The page is captured as well, so a new name is checked against the areas the page had when
    // the menu was built.
    entries.push_back(ContextMenuItem{.label = texts.rename(), .action = [h, pageName, area, page = state.page()] {
                                        detach(renameArea(h, pageName, area, page), QStringLiteral("Renaming an area"));
                                      }});
    // One entry serves both directions: if this area is the current one it offers to leave and
    // sends an empty name, otherwise it sends the area's name.
    const bool entered = area.name() == state.currentAreaName();
    entries.push_back(ContextMenuItem{
        .label = entered ? texts.exitArea() : texts.enterArea(), .action = [h, pageName, area, entered] {
          h->addDocumentEvent(CurrentAreaChanged({.name = entered ? QString() : area.name(), .pageName = pageName}));
        }});
  }
  std::vector<PageChoice> pages;
  // The current page is not offered as a target. With pages p1, p2 and p3 and p2 current, the
  // choice is p1 and p3. The name is what the user sees, the stem is the key.
  for (const PageName& page : state.data().getPagesWithNames())
    if (page.stem != state.pageName()) pages.push_back({.label = page.name, .key = page.stem});
  entries.push_back(ContextMenuItem{.label = texts.duplicate(), .action = [h, area, pages] {
                                      detach(duplicateArea(h, area, pages), QStringLiteral("Duplicating an area"));
                                    }});
  entries.push_back(ContextMenuItem{
      .label = texts.delete_(), .action = [h, pageName, area] {
        // The area is identified by page and name alone, and is removed without a further
        // question.
        h->addDocumentEvent(AreasRemoved(
            {.areas = List<AreaPreset>(std::vector<AreaPreset>{AreaPreset({.page = pageName, .name = area.name()})})}));
      }});
  entries.push_back(ContextMenuItem{.label = texts.properties(), .action = [h, area] { h->showAreaProperties(area); }});
  // The ids are collected now, so elements added to the area while the menu is open are not acted
  // on.
  for (CanvasMenuEntry& entry : buildGeneralAreaContextMenu(host, state, area, areaElementIds(host, area)))
    entries.push_back(std::move(entry));
  return entries;
}

ContextMenuEntries buildGeneralAreaContextMenu(HandlerHost& host, const DocumentLoadSuccess& state, const Area& area,
                                               const QStringList& elements) {
  HandlerHost* h = &host;
  const AppLocalizations& texts = host.localizations();
  // Changing the collection is always sent for the state's current page; this builder takes no
  // page option.
  const QString currentPage = state.pageName();
  ContextMenuEntries entries;
  entries.push_back(ContextMenuItem{.label = texts.changeCollection(),
                                    .icon = iconGlyph("tool.collection").light,
                                    .action = [h, elements, currentPage] {
                                      detach(changeCollection(h, elements, currentPage),
                                             QStringLiteral("Changing a collection"));
                                    }});
  entries.push_back(
      ContextMenuItem{.label = texts.moveToLayer(), .icon = iconGlyph("property.moveToLayer").light, .action = [h, elements] { h->showMoveToLayer(elements); }});
  // The elements as they are when the entry is chosen.
  entries.push_back(ContextMenuItem{.label = texts.addToPack(),
                                    .icon = iconGlyph("pack.package").light,
                                    .action = [h, area, elements] {
                                      // Unlike the two entries above, which pass on the ids, this
                                      // looks the elements up when chosen, so edits made meanwhile
                                      // are included and removed elements are left out.
                                      h->addToPack(elementsWithIds(*h, elements), AreaHelper::rect(area));
                                    }});
  ContextMenuGroup exporting{.label = texts.export_(), .icon = iconGlyph("menu.export").light};
  const std::pair<QString, AreaExportFormat> formats[] = {{texts.svg(), AreaExportFormat::svg},
                                                          {texts.image(), AreaExportFormat::image},
                                                          {texts.pdf(), AreaExportFormat::pdf}};
  // Each action holds its own copy of the format, because the array ends with this function. The
  // three entries sit in a submenu in the array's order.
  for (const auto& [label, format] : formats)
    exporting.items.push_back(
        ContextMenuItem{.label = label, .action = [h, area, format = format] { h->showAreaExport(area, format); }});
  entries.push_back(std::move(exporting));
  return entries;
}

}  // namespace quillet
