/*
 * Turns events on export presets, packs, animation tracks, presentation, assets, the password and
 * rebuilt documents into commits. A handler changes nothing itself: it returns a function that
 * gets the current state and gives the next one, or none to leave it alone. Most go through
 * editDocument() or editPage(), which write by way of the core; the presentation handlers build
 * their commits directly, two of them with a follow-up step that drives the camera, tool and full
 * screen. Checks made in a handler are repeated inside the function, because that is where the
 * state to be changed is known.
 */
#include <application/bloc/preset_handlers.h>

#include <application/bloc/collaboration_channel.h>
#include <application/bloc/document_bloc_core.h>
#include <application/bloc/presentation_runtime.h>
#include <application/handlers/presentation_fit.h>
#include <application/handlers/tool_handlers.h>
#include <application/renderers/asset_service.h>

#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/protocol/archive_text.h>
#include <quillet_api/protocol/asset_update_fields.h>
#include <tov_file_system_api/archive/entry_name.h>

#include <stdexcept>

namespace quillet {

namespace {

// A finished task for follow-up steps with no work. Those steps are plain lambdas that return a
// task, not coroutines, so their captures are used only during the call and no suspended frame
// refers to them.
QCoro::Task<> nothingToDo() { co_return; }

// Null when the embedding has no presentation port; callers then still change the state but leave
// out the camera, handler and full screen calls.
PresentationRuntime* presentationOf(const DocumentBlocCore& core) { return core.ports.presentation; }

// Like the two helpers below, builds a new list and leaves the given one untouched, since earlier
// states may still hold it. The order of the kept items stays.
template <class T, class Keep>
List<T> filtered(const List<T>& items, Keep keep) {
  std::vector<T> out;
  for (const auto& item : items)
    if (keep(item)) out.push_back(item);
  return List<T>(std::move(out));
}

// Gives exactly one result per item in the same place, so replacing one element never moves the
// others.
template <class T, class Map>
List<T> mapped(const List<T>& items, Map map) {
  std::vector<T> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(map(item));
  return List<T>(std::move(out));
}

// The item is taken by value so that it can be moved into the copy.
template <class T>
List<T> appended(const List<T>& items, T item) {
  std::vector<T> out(items.begin(), items.end());
  out.push_back(std::move(item));
  return List<T>(std::move(out));
}

// An edit of the editing state: `change` gives the new state or none.
template <class Change>
DocumentCommit editDocument(DocumentBlocCore& core, Change change) {
  // The change is captured by value because the commit can run after the handler's frame is gone.
  // A null result means no write at all, which is how a handler turns down a duplicate or an
  // unknown name.
  return core.write([change](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    DocumentLoadSuccessPtr next = change(editing);
    if (!next) return std::nullopt;
    return StateWrite{std::move(next), {}};
  });
}

// An edit of the event's page through the page frame.
template <class Change>
DocumentCommit editPage(DocumentBlocCore& core, std::optional<QString> pageName, Change change) {
  // Looks the page up in the state given to the commit, so the change works on the page as it is
  // then and not as it was when the event arrived.
  return core.write([pageName, change](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto pageState = pageStateOf(current, pageName);
    if (!pageState) return std::nullopt;
    std::optional<DocumentPage> page = change(pageState->page());
    if (!page) return std::nullopt;
    // Saves through savePageState() with the whole current state, since the page edited is the one
    // the event names.
    return savePageState(current, pageState->copyWith({.page = std::move(*page)}), {});
  });
}

// --- export presets ---

using Core = std::shared_ptr<DocumentBlocCore>;

QCoro::Task<DocumentCommit> presetCreated(Core core, ExportPresetCreated event, DocumentStatePtr, CancelToken) {
  co_return editDocument(*core, [event](const DocumentLoadSuccessPtr& editing) -> DocumentLoadSuccessPtr {
    const DocumentInfo& info = editing->info();
    // Names identify presets in the update and remove handlers, so a second one of the same name
    // is refused and the existing areas stay as they are.
    if (info.getExportPreset(event.name())) return nullptr;
    const ExportPreset preset({.name = event.name(), .areas = event.areas()});
    return editing->copyWith({.info = info.withExportPresets(appended(info.exportPresets(), preset))});
  });
}

QCoro::Task<DocumentCommit> presetUpdated(Core core, ExportPresetUpdated event, DocumentStatePtr, CancelToken) {
  co_return editDocument(*core, [event](const DocumentLoadSuccessPtr& editing) -> DocumentLoadSuccessPtr {
    const DocumentInfo& info = editing->info();
    // Only the areas of the matching preset change; its name and its place in the list stay.
    return editing->copyWith({.info = info.withExportPresets(mapped(info.exportPresets(), [&](const ExportPreset& p) {
      return p.name() == event.name() ? p.withAreas(event.areas()) : p;
    }))});
  });
}

QCoro::Task<DocumentCommit> presetRemoved(Core core, ExportPresetRemoved event, DocumentStatePtr, CancelToken) {
  co_return editDocument(*core, [event](const DocumentLoadSuccessPtr& editing) -> DocumentLoadSuccessPtr {
    const DocumentInfo& info = editing->info();
    // Keeps every preset of another name.
    return editing->copyWith({.info = info.withExportPresets(filtered(info.exportPresets(), [&](const ExportPreset& p) {
      return p.name() != event.name();
    }))});
  });
}

// --- packs ---

// Stores the pack; none, with a warning, when it cannot be stored under that
// name (a pack without readable metadata has no name to store it under).
std::optional<NoteData> storePack(const NoteData& data, const NoteData& pack, const std::optional<QString>& name) {
  // Checked first, because the name to store under is part of the metadata. The caller gets none
  // and so writes nothing.
  if (!pack.getMetadata()) {
    logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: a pack without metadata cannot be stored"), QString());
    return std::nullopt;
  }
  try {
    // With a name the pack is renamed before it is stored; without one it goes in under the name
    // it already carries. An unusable entry name is reported by exception, turned here into a
    // warning so that the event ends without a change.
    return setBundledPack(data, name ? pack.setName(*name) : pack);
  } catch (const InvalidEntryNameError& error) {
    logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: the pack cannot be stored"),
            QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

// The first name under which the document holds no pack that opens: the
// name itself, then "name (1)", "name (2)", ... An empty name is no entry
// name, so it starts with the numbered ones.
QString freePackName(const NoteData& data, const QString& base) {
  if (!base.isEmpty() && !getBundledPack(data, base)) return base;
  // With "Pens" and "Pens (1)" taken, number 1 is passed over and "Pens (2)" is returned. For an
  // empty base the pattern gives " (1)", and trimming makes it "(1)". The loop ends because a
  // document holds finitely many packs.
  for (int number = 1;; ++number) {
    const QString candidate = QStringLiteral("%1 (%2)").arg(base).arg(number).trimmed();
    if (!getBundledPack(data, candidate)) return candidate;
  }
}

QCoro::Task<DocumentCommit> packAdded(Core core, PackAdded event, DocumentStatePtr state, CancelToken) {
  // Refused early when nothing is being edited or editing is not allowed; editDocument() looks at
  // the state again when the commit runs.
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  co_return editDocument(*core, [event](const DocumentLoadSuccessPtr& editing) -> DocumentLoadSuccessPtr {
    const NoteData& pack = event.pack().document();
    const auto metadata = pack.getMetadata();
    // The free name is sought in the data of the state being changed, so two packs of one name
    // added in a row get different names. A pack without metadata passes an empty name here and is
    // then turned down by storePack().
    const QString name = freePackName(editing->data(), metadata ? metadata->name() : QString());
    auto data = storePack(editing->data(), pack, name);
    return data ? editing->copyWith({.data = std::move(*data)}) : nullptr;
  });
}

QCoro::Task<DocumentCommit> packUpdated(Core core, PackUpdated event, DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  co_return editDocument(*core, [event](const DocumentLoadSuccessPtr& editing) -> DocumentLoadSuccessPtr {
    // No new name is given, unlike when adding: the pack has to go in under its own name to take
    // the place of the stored one.
    auto data = storePack(editing->data(), event.pack().document(), std::nullopt);
    return data ? editing->copyWith({.data = std::move(*data)}) : nullptr;
  });
}

QCoro::Task<DocumentCommit> packRemoved(Core core, PackRemoved event, DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  co_return editDocument(*core, [event](const DocumentLoadSuccessPtr& editing) -> DocumentLoadSuccessPtr {
    // An unknown name makes no commit, so no state is written for a removal that removes nothing.
    if (!getBundledPacks(editing->data()).contains(event.name())) return nullptr;
    return editing->copyWith({.data = removeBundledPack(editing->data(), event.name())});
  });
}

// --- animation tracks ---

QCoro::Task<DocumentCommit> animationAdded(Core core, AnimationAdded event, DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  co_return editPage(*core, event.pageName(), [event](const DocumentPage& page) -> std::optional<DocumentPage> {
    // Tracks are looked up by name on their page, so a name already in use there is refused. The
    // same name on another page does not matter.
    if (page.getAnimation(event.animation().name())) return std::nullopt;
    return page.withAnimations(appended(page.animations(), event.animation()));
  });
}

QCoro::Task<DocumentCommit> animationUpdated(Core core, AnimationUpdated event, DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  co_return editPage(*core, event.pageName(), [event](const DocumentPage& page) -> std::optional<DocumentPage> {
    // The whole track is exchanged, its name included: the event's name finds the old track, and
    // the new one may carry another. Its place in the list is kept.
    return page.withAnimations(mapped(page.animations(), [&](const AnimationTrack& track) {
      return track.name() == event.name() ? event.animation() : track;
    }));
  });
}

QCoro::Task<DocumentCommit> animationRemoved(Core core, AnimationRemoved event, DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  // Only the named page is touched; tracks of that name on other pages stay.
  co_return editPage(*core, event.pageName(), [event](const DocumentPage& page) -> std::optional<DocumentPage> {
    return page.withAnimations(
        filtered(page.animations(), [&](const AnimationTrack& track) { return track.name() != event.name(); }));
  });
}

// --- presentation: emitted directly, without the runtime's frame ---

QCoro::Task<DocumentCommit> presentationEntered(Core core, PresentationModeEntered event, DocumentStatePtr,
                                                CancelToken) {
  // The commit holds the core weakly, so a commit still waiting does not keep a closed bloc alive.
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return DocumentCommit(
      [weak, event](const DocumentStatePtr& current) -> std::optional<DocumentStatePtr> {
        // Only an editing state can enter a show. While one is already running this gives none, so
        // no second handler is installed.
        const auto editing = asEditing(current);
        if (!editing) return std::nullopt;
        // The same handler object goes to the tool runtime and into the new state, so both refer
        // to one. Installing is a task, and this function has to return the state at once, hence
        // it is detached.
        auto handler = std::make_shared<PresentationStateHandler>(event.track());
        if (auto owner = weak.lock())
          if (auto* presentation = presentationOf(*owner))
            detach(presentation->installPresentationHandler(handler),
                   QStringLiteral("DocumentBloc presentation handler"));
        // The editing state is wrapped, not replaced; leaving the show hands the same one back.
        return DocumentStatePtr(
            std::make_shared<const DocumentPresentationState>(editing, event.track(), handler, event.fullScreen()));
      },
      [weak](DocumentStatePtr, DocumentStatePtr next) -> QCoro::Task<> {
        // The show starts where the track's first frame puts the camera.
        auto owner = weak.lock();
        // This step runs with the new state. Without a presentation port or a runtime there is no
        // camera to move and nothing to bake.
        const auto presenting = asPresenting(next);
        auto* presentation = owner ? presentationOf(*owner) : nullptr;
        if (!presenting || !presentation || !owner->ports.runtime) return nothingToDo();
        // The track is fitted to the present viewport for the camera only; the state keeps the
        // track as the event gave it.
        const AnimationTrack track = fitPresentationTrack(presenting->track(), presentation->viewportSize());
        const std::int64_t frame = presenting->tick();
        // A frame for which the track gives no position, zoom or rotation passes none, and that
        // part of the camera stays.
        presentation->moveCamera(track.interpolateCameraPosition(frame), track.interpolateCameraZoom(frame),
                                 track.interpolateCameraRotation(frame));
        // Baked after the camera has moved, so that the picture is made for the place where the
        // show starts.
        return owner->ports.runtime->bake(presenting, std::nullopt, std::nullopt, true);
      });
}

// The first function unwraps the editing state and drops the show; the second then undoes what
// entering did to the tool and the screen.
QCoro::Task<DocumentCommit> presentationExited(Core core, PresentationModeExited, DocumentStatePtr, CancelToken) {
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return DocumentCommit(
      [](const DocumentStatePtr& current) -> std::optional<DocumentStatePtr> {
        const auto presenting = asPresenting(current);
        if (!presenting) return std::nullopt;
        // Returns the editing state held inside, so no document data is copied or rebuilt on
        // leaving.
        return DocumentStatePtr(presenting->editing());
      },
      [weak](DocumentStatePtr previous, DocumentStatePtr) -> QCoro::Task<> {
        auto owner = weak.lock();
        // Taken from the previous state: the next one is an editing state again and no longer
        // knows the full screen flag.
        const auto presenting = asPresenting(previous);
        auto* presentation = owner ? presentationOf(*owner) : nullptr;
        if (!presenting || !presentation) return nothingToDo();
        presentation->setFullScreen(presenting->fullScreen());
        // Recreates the handler of the current tool, which takes over from the presentation
        // handler installed on entering.
        return presentation->changeTool();
      });
}

QCoro::Task<DocumentCommit> presentationTick(Core, PresentationTick event, DocumentStatePtr, CancelToken) {
  // Only the tick changes, and no follow-up step is given: moving the camera from frame to frame
  // is not done here. A tick that arrives after the show has ended finds no presenting state and
  // is dropped.
  co_return DocumentCommit([event](const DocumentStatePtr& current) -> std::optional<DocumentStatePtr> {
    const auto presenting = asPresenting(current);
    if (!presenting) return std::nullopt;
    return DocumentStatePtr(presenting->copyWith(event.tick()));
  });
}

// --- maintenance ---

QCoro::Task<DocumentCommit> assetUpdated(Core core, AssetUpdated event, DocumentStatePtr, CancelToken) {
  // The same check as for a peer's event: inside an asset folder, with no
  // "..", empty segment, backslash or absolute path.
  if (!isAssetEntryPath(event.path())) co_return DocumentCommit::none();
  // Weak for the same reason as in the presentation commits; with the core gone there is no asset
  // service to tell, and nothing is written.
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([weak, event](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    auto owner = weak.lock();
    if (!editing || !owner) return std::nullopt;
    const QString& path = event.path();
    NoteData data = editing->data().setAsset(path, event.data());
    // Invalidated in the same step that replaces the bytes, before the new state is returned, so
    // whoever receives that state does not ask the service before it knows of the change.
    if (owner->assetService) owner->assetService->invalidate(path);
    SaveOptions options;
    // Tells the write which asset changed; the state alone shows only that the data is another
    // one.
    options.updatedAsset = path;
    return StateWrite{editing->copyWith({.data = std::move(data)}), std::move(options)};
  });
}

QCoro::Task<DocumentCommit> encryptionChanged(Core core, EncryptionChanged event, DocumentStatePtr state, CancelToken) {
  // The password comes only from the local participant (the collaboration
  // service never sends nor takes this kind), and an embedding that may not
  // edit may not change it either.
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  // Stays none when the event carries no password, and is passed on as none, which differs from an
  // empty text.
  std::optional<QString> password;
  if (event.password()) password = event.password()->text();
  co_return editDocument(*core, [password](const DocumentLoadSuccessPtr& editing) -> DocumentLoadSuccessPtr {
    return editing->copyWith({.data = editing->data().changePassword(password)});
  });
}

// The page and current area of the received document, as the user was on
// the old one.
struct Placed {
  QString pageName;
  DocumentPage page;
  QString areaName;
};

// Keeps the user's page when the received document has its stem, else takes the first page. With
// "b" open and pages a and c received, the result is "a" with its initial area.
Placed placeIn(const NoteData& data, const DocumentLoadSuccess& old) {
  Placed placed;
  const QStringList stems = data.getPages(true);
  if (stems.contains(old.pageName()))
    placed.pageName = old.pageName();
  else if (!stems.isEmpty())
    placed.pageName = stems.front();
  // With no pages at all the stem is empty; a default page then stands in, so the state still has
  // one.
  placed.page = data.getPage(placed.pageName).value_or(DocumentPage());
  const QString& area = old.currentAreaName();
  // An empty name means that no area was chosen, which is valid on any page and so counts as
  // found.
  bool areaFound = area.isEmpty();
  for (const auto& candidate : placed.page.areas()) areaFound = areaFound || candidate.name() == area;
  // The old area is kept only on the same page: an area of that name on another page is a
  // different one.
  placed.areaName =
      placed.pageName == old.pageName() && areaFound ? area : DocumentLoadSuccess::initialAreaName(placed.page);
  return placed;
}

// Replaces the whole document by the received one, while keeping the user as near as possible to
// the page and area they were on.
QCoro::Task<DocumentCommit> documentRebuilt(Core core, DocumentRebuilt event, DocumentStatePtr state, CancelToken) {
  if (!asEditing(state)) co_return DocumentCommit::none();
  // The bytes come from a peer: opened as any file is, with the loader's
  // budget, and refused beyond the events' archive cap. A failure throws
  // here, before anything changed.
  if (event.data().size() > kMaxEventArchiveBytes)
    throw std::length_error("The rebuilt document is larger than an event may carry");
  // Decoded once, outside the commit, which then only has to place an already opened document.
  const NoteData received = noteDataMigrator(event.data());
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([weak, received](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    // Placed from the state at commit time, so a page switch made since the event arrived is
    // respected.
    Placed placed = placeIn(received, *editing);
    // Info and, below, metadata fall back to the present ones when the received document gives
    // none.
    DocumentInfo info = received.getInfo().value_or(editing->info());
    auto owner = weak.lock();
    const CollaborationChannel* channel = owner ? owner->collaboration() : nullptr;
    // When the session does not share the toolbar, the local tools survive the replacement.
    // Without a channel the received tools are taken.
    if (channel && !channel->syncsToolbar()) info = info.withTools(editing->info().tools());
    SaveOptions options;
    // Every page may differ from before, so the write is asked for a reset and an unbake, not for
    // the update of a single page.
    options.reset = true;
    options.unbake = true;
    return StateWrite{editing->copyWith({.currentAreaName = placed.areaName,
                                         .data = received,
                                         .info = std::move(info),
                                         .metadata = received.getMetadata().value_or(editing->metadata()),
                                         .page = std::move(placed.page),
                                         .pageName = placed.pageName}),
                      std::move(options)};
  });
}

}  // namespace

// All run concurrently. That works because no handler here awaits anything and each commit starts
// from the state it is given, so what one event wrote is seen by the next.
void registerPresetHandlers(DocumentBlocCore& core) {
  core.handle<ExportPresetCreated>(HandlerMode::Concurrent, presetCreated);
  core.handle<ExportPresetUpdated>(HandlerMode::Concurrent, presetUpdated);
  core.handle<ExportPresetRemoved>(HandlerMode::Concurrent, presetRemoved);
  core.handle<PackAdded>(HandlerMode::Concurrent, packAdded);
  core.handle<PackUpdated>(HandlerMode::Concurrent, packUpdated);
  core.handle<PackRemoved>(HandlerMode::Concurrent, packRemoved);
  core.handle<AnimationAdded>(HandlerMode::Concurrent, animationAdded);
  core.handle<AnimationUpdated>(HandlerMode::Concurrent, animationUpdated);
  core.handle<AnimationRemoved>(HandlerMode::Concurrent, animationRemoved);
  core.handle<PresentationModeEntered>(HandlerMode::Concurrent, presentationEntered);
  core.handle<PresentationModeExited>(HandlerMode::Concurrent, presentationExited);
  core.handle<PresentationTick>(HandlerMode::Concurrent, presentationTick);
  core.handle<AssetUpdated>(HandlerMode::Concurrent, assetUpdated);
  core.handle<EncryptionChanged>(HandlerMode::Concurrent, encryptionChanged);
  core.handle<DocumentRebuilt>(HandlerMode::Concurrent, documentRebuilt);
}

}  // namespace quillet
