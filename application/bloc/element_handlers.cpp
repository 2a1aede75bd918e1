/*
 * Turns element events into document commits in two steps. A prepare coroutine checks its guards
 * against the state it was given and does the slow work, such as moving embedded data into archive
 * entries or setting up renderers. It then hands core->write a closure that looks the page up
 * again in the state of its own turn, because that state may have moved on during an await. An
 * empty result from the closure means nothing is written. Save options describe the change element
 * by element only when the edited page is the current one.
 */
#include <application/bloc/element_handlers.h>

#include <application/bloc/asset_cleanup.h>
#include <application/bloc/document_bloc_core.h>
#include <application/bloc/document_queries.h>
#include <application/bloc/element_arrangement.h>
#include <application/renderers/asset_service.h>

#include <async_state/core/log_sink.h>
#include <async_state/workers/workers.h>
#include <quillet_api/helpers/element_assets.h>
#include <record_kit/core/errors.h>
#include <record_kit/core/unique_id.h>
#include <record_kit/json/json_writer.h>

#include <QHash>
#include <QSet>

namespace quillet {

namespace {

// The elements with their embedded data moved into archive entries. The
// import runs on an empty document, so it can leave the UI thread with
// nothing of the state; its entries are added to the state at the commit.
struct Imported {
  // Same keys and order as the lists that went in: one empty key for a creation, the id of the
  // element to replace for a change.
  std::vector<std::pair<QString, List<PadElement>>> lists;
  Map<QByteArray> assets;
};

// A missing id and an empty one both get a fresh id; an element that has one keeps it. This has to
// happen before the commit, since ElementIdIndex passes over elements without an id.
List<PadElement> withIds(const List<PadElement>& elements) {
  std::vector<PadElement> out;
  out.reserve(elements.size());
  for (const auto& element : elements)
    out.push_back(element.id() && !element.id()->isEmpty() ? element : element.withId(createUniqueId()));
  return List<PadElement>(std::move(out));
}

// Threads one scratch document through all the lists and shares one map of imported sources
// between them, so a source met in one list is already known to the next.
Imported importLists(const std::vector<std::pair<QString, List<PadElement>>>& lists, const Map<QByteArray>& bytes) {
  QHash<QString, QByteArray> assets;
  // importAssets is given a pointer to a QHash, so the event's map is copied into one that lives
  // as long as the loop.
  for (const auto& [source, data] : bytes) assets.insert(source, data);
  QHash<QString, QString> alreadyImported;
  NoteData store;
  Imported result;
  for (const auto& [key, elements] : lists) {
    auto imported = importAssets(store, withIds(elements), {.alreadyImported = &alreadyImported, .assets = &assets});
    // Each call starts from the document the last one returned. Without this step getAllAssets
    // below would miss the entries of the earlier lists.
    store = std::move(imported.document);
    result.lists.emplace_back(key, std::move(imported.elements));
  }
  result.assets = getAllAssets(store);
  return result;
}

// Only image, SVG and PDF elements carry data to move into the archive.
bool carriesAssets(const std::vector<std::pair<QString, List<PadElement>>>& lists) {
  for (const auto& [key, elements] : lists)
    for (const auto& element : elements)
      if (element.is<ImageElement>() || element.is<SvgElement>() || element.is<PdfElement>()) return true;
  return false;
}

// Takes the lists and bytes by value, as the callers pass temporaries that are gone before they
// await the task. Both ways out return one list for each list given, in the same order.
QCoro::Task<Imported> importOnWorkers(Workers* workers, std::vector<std::pair<QString, List<PadElement>>> lists,
                                      Map<QByteArray> bytes) {
  // A stroke has nothing to import: no trip to a worker for it.
  if (!carriesAssets(lists)) {
    // The assets stay empty on this path, so withAssets later leaves the document as it is.
    Imported result;
    for (const auto& [key, elements] : lists) result.lists.emplace_back(key, withIds(elements));
    co_return result;
  }
  // The worker gets its own copies of both, so it shares no variable with this coroutine while it
  // runs.
  auto importing = workers->run([lists, bytes] { return importLists(lists, bytes); });
  co_return co_await importing;
}

// setAsset returns the changed document, so each result has to be carried into the next call.
NoteData withAssets(NoteData data, const Map<QByteArray>& assets) {
  for (const auto& [path, bytes] : assets) data = data.setAsset(path, bytes);
  return data;
}

// Compares page names, and is false when the page was not found or no document is being edited.
// The callers fill in the save options' element details only when this holds.
bool isCurrentPage(const DocumentStatePtr& current, const DocumentLoadSuccessPtr& pageState) {
  const auto editing = asEditing(current);
  return editing && pageState && editing->pageName() == pageState->pageName();
}

// Whether the document could store every element: a coordinate that is not
// a finite number (a broken pen sample) would make every later save fail. The
// writer refuses exactly those, so writing each element is the test; an
// element that fails it refuses the whole event, with a warning.
bool storable(const List<PadElement>& elements, const char* event) {
  // Nobody reads this text; only whether writing throws counts. One buffer, emptied before each
  // element, serves them all.
  std::string text;
  for (const auto& element : elements) {
    text.clear();
    JsonWriter writer(text);
    try {
      // Just JsonWriteError counts as a refusal; another exception passes through to the coroutine
      // that asked.
      element.writeJson(writer);
    } catch (const JsonWriteError& error) {
      logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: %1 refused").arg(QLatin1String(event)),
              QString::fromUtf8(error.what()));
      return false;
    }
  }
  return true;
}

// --- ElementsCreated ---

QCoro::Task<DocumentCommit> prepareCreated(std::shared_ptr<DocumentBlocCore> core, ElementsCreated event,
                                           DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  // Tested before the import, so a refused event makes no trip to a worker and adds no entries.
  if (!storable(event.elements(), "ElementsCreated")) co_return DocumentCommit::none();
  auto importing = importOnWorkers(&core->workers(), {{QString(), event.elements()}}, event.assets());
  const Imported imported = co_await importing;
  // One list went in, so one comes back and front() exists even when the event held no elements;
  // that case ends on the next line.
  const List<PadElement> elements = imported.lists.front().second;
  if (elements.empty()) co_return DocumentCommit::none();
  const auto pageName = event.pageName();
  const auto layerId = event.layer();
  const Map<QByteArray> assets = imported.assets;
  // Not the core itself: a commit still queued when the document closes
  // would keep it alive. The core outlives every commit that runs.
  ElementIdIndex* const pageIds = &core->elementIds;
  // Captures by value: the coroutine ends with this statement, so its locals may be gone when the
  // write gets its turn.
  co_return core->write([=](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto pageState = pageStateOf(current, pageName);
    if (!pageState) return std::nullopt;
    // A page never holds two elements under one id (a peer may send the
    // same creation twice): such a creation is refused whole.
    if (const auto clash = pageIds->clash(pageState->page(), elements)) {
      logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: ElementsCreated refused"),
              QStringLiteral("The id \"%1\" is taken on the page").arg(*clash));
      return std::nullopt;
    }
    // Without a layer in the event, the current layer at the commit's turn is used, not the one
    // that was current when the event came in.
    const QString layer = layerId.value_or(pageState->currentLayer());
    const DocumentPage page = pageState->page().mapLayer(layer, [&](const DocumentLayer& target) {
      List<PadElement> content = target.content().appended(elements);
      // Must come before content is moved away on the next line. The clash check has just looked
      // this layer up, so the index can extend the ids it holds instead of reading the whole layer
      // again, unless many other layers have pushed it out.
      pageIds->appended(target.content(), content, elements);
      return target.withContent(std::move(content));
    });
    const auto next = pageState->copyWith({.data = withAssets(pageState->data(), assets), .page = page});
    SaveOptions options;
    if (isCurrentPage(current, pageState)) options.addedElements.push_back({elements, layer});
    return savePageState(current, next, std::move(options));
  });
}

// --- ElementsChanged ---

struct Replaced {
  DocumentPage page;
  // Holds each element that had a replacement, even one equal to it, so the search for unused
  // assets sees them all.
  List<PadElement> oldElements;
};

// Each element whose id has a replacement gives way, in place, to its list.
// None when nothing on the page changes.
std::optional<Replaced> replaceOnPage(const DocumentPage& page, const QHash<QString, List<PadElement>>& replacements) {
  bool changed = false;
  std::vector<PadElement> old;
  const DocumentPage next = page.mapLayers([&](const DocumentLayer& layer) {
    // Edits in place keep the untouched blocks of the list shared.
    List<PadElement> content = layer.content();
    bool layerChanged = false;
    // Index into the edited list, while the loop walks the original one. With [a, b, c] and b
    // giving way to [x, y], a moves it to 1, b turns the list into [a, x, y, c] and moves it to 3,
    // which is where c now stands.
    std::size_t at = 0;
    for (const auto& element : layer.content()) {
      // An element without an id can't be named by the event, so it takes the path of one without
      // a replacement.
      const auto found = element.id() ? replacements.constFind(*element.id()) : replacements.constEnd();
      if (found == replacements.constEnd()) {
        ++at;
        continue;
      }
      old.push_back(element);
      // An equal replacement leaves the list alone. If all of them are equal, the page counts as
      // unchanged and nothing is written.
      if (found->size() == 1 && (*found)[0] == element) {
        ++at;
        continue;
      }
      layerChanged = true;
      if (found->size() == 1) {
        content = content.replaced(at++, (*found)[0]);
      } else {
        // Also covers an empty replacement list: the element goes, nothing is inserted, and the
        // index stays put for the element that slides into its place.
        content = content.removed(at).insertedAll(at, found->toVector());
        at += found->size();
      }
    }
    // Handing the layer back as it came keeps its content list the same one, which is how
    // ElementIdIndex recognises a layer it has read.
    if (!layerChanged) return layer;
    changed = true;
    return layer.withContent(content);
  });
  if (!changed) return std::nullopt;
  return Replaced{next, List<PadElement>(std::move(old))};
}

QCoro::Task<DocumentCommit> prepareChanged(std::shared_ptr<DocumentBlocCore> core, ElementsChanged event,
                                           DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable() || event.elements().empty()) co_return DocumentCommit::none();
  // All lists are tested before any is used, so one bad element refuses the whole change and not
  // just its own replacement.
  for (const auto& [id, replacement] : event.elements())
    if (!storable(replacement, "ElementsChanged")) co_return DocumentCommit::none();
  std::vector<std::pair<QString, List<PadElement>>> lists(event.elements().begin(), event.elements().end());
  auto importing = importOnWorkers(&core->workers(), std::move(lists), {});
  const Imported imported = co_await importing;
  QHash<QString, List<PadElement>> replacements;
  // The key names the element to be replaced, which need not be the id of what replaces it: a
  // replacement that came without an id has a new one by now.
  for (const auto& [id, elements] : imported.lists) replacements.insert(id, elements);
  const auto pageName = event.pageName();
  const Map<QByteArray> assets = imported.assets;
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([=](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto pageState = pageStateOf(current, pageName);
    if (!pageState) return std::nullopt;
    const std::optional<Replaced> replaced = replaceOnPage(pageState->page(), replacements);
    if (!replaced) return std::nullopt;
    const auto owner = weak.lock();
    // The new entries go in before the search for unused ones, so the search and the removal both
    // work on the document as it will be saved. The page passed on is the new one as well; only
    // the elements are the old ones.
    NoteData data = withAssets(pageState->data(), assets);
    const QStringList unused = unusedAssets(data, pageState->pageName(), replaced->page, replaced->oldElements);
    data = removeAssets(data, unused, owner ? owner->assetService.get() : nullptr);
    const auto next = pageState->copyWith({.data = data, .page = replaced->page});
    SaveOptions options;
    // The whole map goes along, including ids that were not found on the page.
    if (isCurrentPage(current, pageState)) options.changedElements = replacements;
    return savePageState(current, next, std::move(options));
  });
}

// --- ElementsRemoved ---

QCoro::Task<DocumentCommit> prepareRemoved(std::shared_ptr<DocumentBlocCore> core, ElementsRemoved event,
                                           DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable() || event.elements().empty()) co_return DocumentCommit::none();
  // As a set, an id the event names twice counts once, and each element needs just one lookup.
  QSet<QString> ids(event.elements().begin(), event.elements().end());
  const auto pageName = event.pageName();
  std::weak_ptr<DocumentBlocCore> weak = core;
  auto commit = core->write([=](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto pageState = pageStateOf(current, pageName);
    if (!pageState) return std::nullopt;
    std::vector<PadElement> removed;
    const DocumentPage page = pageState->page().mapLayers([&](const DocumentLayer& layer) {
      // Removal in place keeps the untouched blocks of the list shared.
      List<PadElement> kept = layer.content();
      // Index into kept. It stands still after a removal because the next element slides into the
      // gap: taking b and c out of [a, b, c, d] removes at 1 twice and leaves [a, d].
      std::size_t at = 0;
      for (const auto& element : layer.content()) {
        if (element.id() && ids.contains(*element.id())) {
          removed.push_back(element);
          kept = kept.removed(at);
        } else {
          ++at;
        }
      }
      // Elements are only ever taken out here, so equal sizes prove that the layer is unchanged.
      return kept.size() == layer.content().size() ? layer : layer.withContent(kept);
    });
    if (removed.empty()) return std::nullopt;
    const auto owner = weak.lock();
    // removed is given up in this call, so the test for an empty one has to stay above it.
    const QStringList unused =
        unusedAssets(pageState->data(), pageState->pageName(), page, List<PadElement>(std::move(removed)));
    const NoteData data = removeAssets(pageState->data(), unused, owner ? owner->assetService.get() : nullptr);
    const auto next = pageState->copyWith({.data = data, .page = page});
    SaveOptions options;
    if (isCurrentPage(current, pageState)) options.removedElements = ids;
    return savePageState(current, next, std::move(options));
  });
  co_return DocumentCommit(commit);
}

// --- ElementsArranged ---

QCoro::Task<DocumentCommit> prepareArranged(std::shared_ptr<DocumentBlocCore> core, ElementsArranged event,
                                            DocumentStatePtr state, CancelToken) {
  const auto editing = asEditing(state);
  if (!editing) co_return DocumentCommit::none();
  const auto pageName = event.pageName();
  // Another page has no renderers: a temporary set, set up here, answers
  // the overlap queries of forward and backward and is disposed at the commit.
  auto temporary = std::make_shared<TemporaryRenderers>();
  // An event without a page name means the current page, which needs no temporary set.
  if (pageName && *pageName != editing->pageName()) {
    const auto pageState = pageStateOf(state, pageName);
    if (!pageState) co_return DocumentCommit::none();
    auto setup = setUpPageRenderers(pageState, core->assetService.get());
    temporary->list = co_await setup;
  }
  const Arrangement arrangement = event.arrangement();
  const QStringList ids(event.elements().begin(), event.elements().end());
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([=](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto pageState = pageStateOf(current, pageName);
    // Judged again at the commit's turn, as the current page may have changed since. If the
    // event's page has become current, the live renderers are used and the temporary set is just
    // disposed. If it was current and no longer is, there is no set and arrangeElements gets an
    // empty list.
    const bool onCurrent = isCurrentPage(current, pageState);
    const auto owner = weak.lock();
    RendererList renderers;
    if (onCurrent && owner && owner->ports.runtime) renderers = owner->ports.runtime->renderers();
    if (!onCurrent && temporary->list) renderers = *temporary->list;
    std::optional<Arranged> arranged;
    // A page that is gone by now leaves arranged empty and takes the same way out as a restacking
    // that moves nothing.
    if (pageState) arranged = arrangeElements(pageState->page(), renderers, ids, arrangement);
    // Placed after the last use of the renderers and before the early return, so the set is
    // released whether or not anything moved.
    temporary->dispose();
    if (!arranged) return std::nullopt;
    SaveOptions options;
    if (onCurrent) options.paintOrder = arranged->paintOrder;
    return savePageState(current, pageState->copyWith({.page = arranged->page}), std::move(options));
  });
}

// --- DocumentDescriptionChanged ---

QCoro::Task<DocumentCommit> prepareDescription(std::shared_ptr<DocumentBlocCore> core, DocumentDescriptionChanged event,
                                               DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  auto commit = core->write([event](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    FileMetadata metadata = editing->metadata();
    // A field the event leaves out keeps its value, so an event with just a name doesn't clear the
    // description.
    if (event.name()) metadata = metadata.withName(*event.name());
    if (event.description()) metadata = metadata.withDescription(*event.description());
    if (metadata == editing->metadata()) return std::nullopt;
    // Metadata belongs to no page, so this skips savePageState and writes the state with default
    // options.
    return StateWrite{editing->copyWith({.metadata = metadata}), {}};
  });
  co_return DocumentCommit(commit);
}

}  // namespace

void registerElementHandlers(DocumentBlocCore& core) {
  // Creations can be prepared side by side without breaking the rule of one element per id,
  // because the clash check runs in the write and not in the preparation.
  core.handle<ElementsCreated>(HandlerMode::Concurrent, prepareCreated);
  core.handle<ElementsChanged>(HandlerMode::Serial, prepareChanged);
  core.handle<ElementsArranged>(HandlerMode::Serial, prepareArranged);
  core.handle<ElementsRemoved>(HandlerMode::Serial, prepareRemoved);
  core.handle<DocumentDescriptionChanged>(HandlerMode::Concurrent, prepareDescription);
}

}  // namespace quillet
