/*
 * Turns page events into document commits. The page on show lives in the state beside the
 * document's stored entries, so a switch must write the page being left back, if it changed,
 * before another takes its place. Importing, decoding and encoding happen in the prepare
 * coroutines, partly on workers. The write closures then check everything again against the state
 * of their turn, since pages may have been edited, renamed or removed during an await. Page names
 * are the keys of the entries, so a rename, reordering or removal is passed on to the editor
 * session too.
 */
#include <application/bloc/page_handlers.h>

#include <application/bloc/document_bloc_core.h>
#include <application/bloc/editor_session_access.h>
#include <application/bloc/page_prefetch.h>
#include <application/bloc/stored_page.h>
#include <application/renderers/asset_service.h>

#include <async_state/workers/workers.h>
#include <quillet_api/helpers/element_assets.h>
#include <quillet_api/models/document/entry_json.h>

#include <QHash>

#include <exception>

namespace quillet {

namespace {

// A page of 64 KiB or more, or of 100 elements or more, is encoded and
// decoded off the UI thread; smaller ones switch without the worker's start-up.
constexpr qsizetype kWorkerPageBytes = 65'536;
constexpr std::size_t kWorkerPageElements = 100;

EditorSessionAccess* sessionOf(const std::shared_ptr<DocumentBlocCore>& core) { return core->ports.session; }

QByteArray storedPageBytes(const DocumentPage& page) { return entryBytes(page); }

void logRefused(const char* what, const std::exception& error) {
  logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: %1 refused").arg(QLatin1String(what)),
          QString::fromUtf8(error.what()));
}

// --- PagesAdded ---

struct AddedPages {
  std::vector<PageAddedDetails> details;
  // pages[i] is made from details[i]. The commit walks both with one index, so they must keep the
  // same length and order.
  std::vector<DocumentPage> pages;
  Map<QByteArray> assets;
};

// The embedded data of every layer's elements moves into archive entries of
// a scratch document, one map of imported sources shared by all pages, so
// the work can leave the UI thread with nothing of the state.
AddedPages importPages(std::vector<PageAddedDetails> details, const List<Background>& backgrounds) {
  QHash<QString, QString> alreadyImported;
  NoteData store;
  AddedPages result;
  for (const auto& detail : details) {
    const DocumentPage page = detail.resolvePage(backgrounds).mapLayers([&](const DocumentLayer& layer) {
      auto imported = importAssets(store, layer.content(), {.alreadyImported = &alreadyImported});
      // Carries the scratch document from one layer to the next, and on to the next page;
      // otherwise the entries of earlier layers would be missing from the assets collected at the
      // end.
      store = std::move(imported.document);
      return layer.withContent(std::move(imported.elements));
    });
    result.pages.push_back(page);
  }
  // Moved only now, because the loop above still reads the details.
  result.details = std::move(details);
  result.assets = getAllAssets(store);
  return result;
}

QCoro::Task<DocumentCommit> preparePagesAdded(std::shared_ptr<DocumentBlocCore> core, PagesAdded event,
                                              DocumentStatePtr state, CancelToken) {
  const auto editing = asEditing(state);
  if (!editing) co_return DocumentCommit::none();
  std::vector<PageAddedDetails> details(event.pages().begin(), event.pages().end());
  // Taken from the page on show when the event arrived, and copied so that the worker doesn't
  // reach into the state.
  const List<Background> backgrounds = editing->page().backgrounds();
  auto importing = core->workers().run([details, backgrounds] { return importPages(details, backgrounds); });
  const AddedPages added = co_await importing;
  co_return core->write([added](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    try {
      // The last added page will replace the page on show in the state, so that page first has to
      // be in the document, or its latest edits would go with it.
      NoteData data = editing->dataWithPage();
      for (const auto& [path, bytes] : added.assets) data = data.setAsset(path, bytes);
      DocumentPage page = editing->page();
      QString pageName = editing->pageName();
      QString area;
      for (std::size_t i = 0; i < added.pages.size(); ++i) {
        const auto& detail = added.details[i];
        // The document grows with each round, so a later page's index applies to one that already
        // holds the earlier pages. The stem returned is the name the page really got, which is why
        // it and not the requested name is kept.
        auto [next, stem] = data.addPage(added.pages[i], detail.name(), detail.addNumber(), detail.index());
        data = std::move(next);
        // Overwritten in each round, so the last page added is the one shown.
        page = added.pages[i];
        pageName = stem;
        area = DocumentLoadSuccess::initialAreaName(page);
      }
      SaveOptions options;
      options.reset = true;
      return StateWrite{editing->copyWith({.currentAreaName = area, .data = data, .page = page, .pageName = pageName}),
                        std::move(options)};
    } catch (const std::exception& error) {
      // A page name a peer sent that cannot be an entry name: nothing is added.
      logRefused("PagesAdded", error);
      // The pages went into a local document, so a failure on the third also leaves the first two
      // out of the state.
      return std::nullopt;
    }
  });
}

// --- PageChanged ---

QCoro::Task<DocumentCommit> preparePageChanged(std::shared_ptr<DocumentBlocCore> core, PageChanged event,
                                               DocumentStatePtr state, CancelToken token) {
  const auto editing = asEditing(state);
  if (!editing) co_return DocumentCommit::none();
  const QString target = event.pageName();
  if (target == editing->pageName()) {
    // Only the camera moves: no new state, nothing to undo.
    if (event.position() && core->ports.runtime) {
      core->ports.runtime->teleport(*event.position(), event.zoom());
      auto baking = core->ports.runtime->bake(editing, std::nullopt, std::nullopt, false);
      co_await baking;
    }
    co_return DocumentCommit::none();
  }
  // Stays valid across the awaits below because editing is held in the coroutine frame.
  const NoteData& data = editing->data();
  if (!pageEntryIdentity(data, target)) co_return DocumentCommit::none();
  // The page left goes back into the document only when it changed; the
  // target was read ahead, or is read now.
  const DocumentPage current = editing->page();
  // A page that could not be read counts as stored. What the state shows for it is not its real
  // content, and writing that back would replace the entry that is still there.
  const bool leftStored = editing->pageReadError() || core->prefetch->isStored(data, editing->pageName(), current);
  auto ahead = core->prefetch->take(data, target);
  std::optional<StoredPage> page = co_await ahead;
  std::optional<QByteArray> left;
  Workers& workers = core->workers();
  if (!page) {
    const std::optional<QByteArray> bytes = data.getRawPage(target);
    if (!bytes) co_return DocumentCommit::none();
    // Here the stored size is known, so it decides: 65,535 bytes are decoded on this thread,
    // 65,536 go to a worker.
    if (bytes->size() >= kWorkerPageBytes) {
      auto decoding = workers.run([bytes = *bytes] { return decodeStoredPage(bytes); });
      page = co_await decoding;
    } else {
      page = decodeStoredPage(*bytes);
    }
  }
  if (!leftStored) {
    // The size in bytes is not known before encoding, so the number of elements stands in for it:
    // 99 are encoded here, 100 on a worker.
    if (current.content().size() >= kWorkerPageElements) {
      auto encoding = workers.run([current] { return storedPageBytes(current); });
      left = co_await encoding;
    } else {
      left = storedPageBytes(current);
    }
  }
  // A page that cannot be read is still shown, as such: its entry stays as stored.
  if (token.isCancelled()) co_return DocumentCommit::none();
  const auto position = event.position();
  const auto zoom = event.zoom();
  // Remembers which stored entry the decoded page came from. The write uses that page only if the
  // target still has the same entry, and otherwise reads the target again.
  const std::optional<EntryIdentity> targetEntry = pageEntryIdentity(data, target);
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([=](const DocumentStatePtr& now) -> std::optional<StateWrite> {
    const auto latest = asEditing(now);
    const auto core = weak.lock();
    // The token is asked once more because a newer page switch can cancel this one while the write
    // waits for its turn. The target may also have come on show by another way.
    if (!latest || !core || token.isCancelled() || latest->pageName() == target) return std::nullopt;
    const NoteData& latestData = latest->data();
    // The target may have been removed or renamed since the first check.
    if (!pageEntryIdentity(latestData, target)) return std::nullopt;
    // An edit that landed meanwhile wins over what was read at the start.
    const StoredPage shown = pageEntryIdentity(latestData, target) == targetEntry ? *page
                                                                                  : readStoredPage(latestData, target);
    if (shown.readError) logUnreadablePage(target, *shown.readError);
    NoteData written = latestData;
    // Asked again for the latest state, which may show another page than at the start or the same
    // one with new edits.
    if (!latest->pageReadError() && !core->prefetch->isStored(latestData, latest->pageName(), latest->page())) {
      // The bytes encoded ahead belong to one exact state object. After any later write latest is
      // a different object, so the page is encoded afresh here; the same happens when nothing was
      // encoded ahead.
      const QByteArray bytes = latest == editing && left ? *left : storedPageBytes(latest->page());
      written = latestData.setRawPage(bytes, latest->pageName()).first;
    }
    SaveOptions options;
    options.reset = true;
    options.bakeAtOnce = true;
    // Showing another page is not an edit of the document, even when the page being left was just
    // written into it.
    options.documentChanged = false;
    options.cameraPosition = position;
    options.cameraZoom = zoom;
    auto next = latest->copyWith({.currentAreaName = DocumentLoadSuccess::initialAreaName(shown.page),
                                  .data = std::move(written),
                                  .page = shown.page,
                                  .pageName = target,
                                  .pageReadError = shown.readError});
    // Comes before the return, which moves next away.
    core->pageShown(*next);
    return StateWrite{std::move(next), std::move(options)};
  });
}

// --- PageReordered, PageRenamed, PageRemoved ---

QCoro::Task<DocumentCommit> preparePageReordered(std::shared_ptr<DocumentBlocCore> core, PageReordered event,
                                                 DocumentStatePtr state, CancelToken) {
  if (!asEditing(state)) co_return DocumentCommit::none();
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([event, weak](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    QMap<QString, QString> renames;
    // Stays as it is unless the callback below reports a new stem for the current page.
    QString name = editing->pageName();
    const NoteData data = editing->data().reorderPage(event.page(), event.newIndex(),
                                                      [&](const QString& oldStem, const QString& newStem) {
                                                        renames.insert(oldStem, newStem);
                                                        // Compares with the name from before the reordering,
                                                        // not with name. If a becomes b and b becomes c
                                                        // while a is current, the first pair sets name to b
                                                        // and the second no longer matches; following name
                                                        // would end on c, another page.
                                                        if (oldStem == editing->pageName()) name = newStem;
                                                      });
    // The same list of stems means that nothing moved. The test comes before the session is told,
    // so an event without effect leaves no trace there either.
    if (data.getPages(true) == editing->data().getPages(true)) return std::nullopt;
    if (const auto core = weak.lock())
      if (auto* session = sessionOf(core)) session->renamePages(renames);
    // The page on show is still the same one, possibly under a new stem, so no reset is asked for.
    return StateWrite{editing->copyWith({.data = data, .pageName = name}), {}};
  });
}

QCoro::Task<DocumentCommit> preparePageRenamed(std::shared_ptr<DocumentBlocCore> core, PageRenamed event,
                                               DocumentStatePtr state, CancelToken) {
  if (!asEditing(state)) co_return DocumentCommit::none();
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([event, weak](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    try {
      const QStringList before = editing->data().getPages(true);
      // An exception here comes before the session is told, so a refused name leaves state and
      // session as they were. The stem returned is used from here on instead of the name the event
      // asked for.
      auto [data, stem] = editing->data().renamePage(event.oldName(), event.newName());
      const QStringList after = data.getPages(true);
      if (after == before) return std::nullopt;
      // The stem the page had: the one that is gone.
      QString renamed;
      // Found by comparing the lists: with a and b before and a and c after, b is the one that is
      // gone, and stem is c.
      for (const auto& s : before)
        if (!after.contains(s)) renamed = s;
      if (const auto core = weak.lock())
        if (auto* session = sessionOf(core)) session->renamePages({{renamed, stem}});
      // The state finds its page by name, so the name has to follow when the page on show is the
      // renamed one. For any other page it stays.
      const QString pageName = renamed == editing->pageName() ? stem : editing->pageName();
      return StateWrite{editing->copyWith({.data = data, .pageName = pageName}), {}};
    } catch (const std::exception& error) {
      logRefused("PageRenamed", error);
      return std::nullopt;
    }
  });
}

QCoro::Task<DocumentCommit> preparePageRemoved(std::shared_ptr<DocumentBlocCore> core, PageRemoved event,
                                               DocumentStatePtr state, CancelToken) {
  if (!asEditing(state)) co_return DocumentCommit::none();
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([event, weak](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    const QString stem = event.page();
    // Taken from the state of this turn, as the page on show may have changed since the event was
    // sent.
    const bool isCurrent = stem == editing->pageName();
    // A page that is not there changes nothing (the current page may never have been stored).
    if (!isCurrent && !editing->data().getPageIndex(stem)) return std::nullopt;
    const NoteData data = editing->data().removePage(stem);
    // Starts with the document alone. When another page than the current one is removed, the page
    // on show, its name and its area stay untouched.
    DocumentLoadSuccess::Changes changes{.data = data};
    SaveOptions options;
    if (isCurrent) {
      options.reset = true;
      // Listed after the removal, so the first entry can't be the page just removed.
      const QStringList remaining = data.getPages(true);
      // With no page left, an empty one is shown, so the state still has a page.
      StoredPage next = remaining.isEmpty() ? StoredPage{DocumentPage(DocumentPage::Fields{})}
                                            : readStoredPage(data, remaining.first());
      if (next.readError) logUnreadablePage(remaining.first(), *next.readError);
      // A page that was not found in the document is shown under an empty name instead of one
      // without an entry.
      changes.pageName = next.found ? remaining.first() : QString();
      changes.page = std::move(next.page);
      changes.pageReadError = std::move(next.readError);
      // Reads the page from changes because next.page was moved there two lines up.
      changes.currentAreaName = DocumentLoadSuccess::initialAreaName(*changes.page);
    }
    if (const auto core = weak.lock())
      if (auto* session = sessionOf(core)) session->removePage(stem);
    return StateWrite{editing->copyWith(std::move(changes)), std::move(options)};
  });
}

// --- ThumbnailCaptured ---

QCoro::Task<DocumentCommit> prepareThumbnail(std::shared_ptr<DocumentBlocCore> core, ThumbnailCaptured event,
                                             DocumentStatePtr state, CancelToken) {
  if (!asEditing(state)) co_return DocumentCommit::none();
  // Done in the preparation, not in the write, so the session is told even if the write then finds
  // no document being edited.
  if (auto* session = sessionOf(core)) session->updateAutoThumbnail(false);
  co_return core->write([event](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    return StateWrite{editing->copyWith({.data = editing->data().setThumbnail(event.data())}), {}};
  });
}

}  // namespace

void registerPageHandlers(DocumentBlocCore& core) {
  core.handle<PagesAdded>(HandlerMode::Concurrent, preparePagesAdded);
  // Restartable goes with the token checks in preparePageChanged: when pages are switched quickly,
  // a newer switch cancels the one still reading, and only the last target is shown.
  core.handle<PageChanged>(HandlerMode::Restartable, preparePageChanged);
  core.handle<PageReordered>(HandlerMode::Concurrent, preparePageReordered);
  core.handle<PageRenamed>(HandlerMode::Concurrent, preparePageRenamed);
  core.handle<PageRemoved>(HandlerMode::Concurrent, preparePageRemoved);
  core.handle<ThumbnailCaptured>(HandlerMode::Concurrent, prepareThumbnail);
}

}  // namespace quillet
