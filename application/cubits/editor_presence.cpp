// The other participants of a collaboration on this editor's canvas: their
// cursors and what they are drawing, kept among the tool runtime's
// networking foregrounds.

#include <application/cubits/editor_controller.h>

#include <application/bloc/document_state.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/renderer_host.h>
#include <application/cubits/settings/collaboration_settings.h>
#include <application/renderers/foregrounds/user_cursor.h>
#include <application/services/networking/networking_user_json.h>
#include <async_state/core/log_sink.h>

#include <algorithm>
#include <exception>

namespace quillet {

namespace {

// Gives nothing for a peer without a cursor, so the caller makes no renderer for it. The value is
// also what tells later whether a cursor on the canvas is still the right one.
std::optional<CollaboratorPointer> pointerOf(int id, const PeerPresence& presence) {
  if (!presence.hasCursor) return std::nullopt;
  return CollaboratorPointer{.peerId = id, .position = presence.user.cursor, .name = presence.user.name};
}

// A renderer without a source element matches nothing, so updateNetworkingState takes it off the
// canvas.
bool shows(const RendererBase& renderer, const PadElement& element) {
  return renderer.sourceElement() && *renderer.sourceElement() == element;
}

}  // namespace

QCoro::Task<> EditorController::updateNetworkingState(std::map<int, PeerPresence> users,
                                                     CollaborationSettings settings) {
  // Counted before any early return, so even a call that ends at once outdates the ones still
  // waiting. If call 1 waits in a setup and call 2 raises the count to 2, call 1 finds 1 != 2 and
  // drops its work.
  const std::uint64_t generation = ++networkingGeneration_;
  if (disposed_) co_return;
  const DocumentLoadSuccessPtr editing = asEditing(documentState());
  if (!editing) co_return;
  // Those on another page are not shown here.
  std::erase_if(users, [&](const auto& entry) {
    // A peer that names no page is kept.
    return entry.second.pageName && *entry.second.pageName != editing->pageName();
  });
  std::vector<CollaboratorPointer> pointers;
  std::vector<PadElement> wanted;
  for (const auto& [id, presence] : users) {
    // With a setting off its list stays empty, so what is shown of that kind lands in removed
    // below.
    if (settings.showCursor())
      if (auto pointer = pointerOf(id, presence)) pointers.push_back(std::move(*pointer));
    if (settings.showTemporary())
      wanted.insert(wanted.end(), presence.user.foreground.begin(), presence.user.foreground.end());
  }

  Renderers remaining;
  Renderers removed;
  for (const auto& renderer : tools_->state().networkingForegrounds) {
    bool keep = false;
    if (const auto* cursor = dynamic_cast<const UserCursor*>(renderer.get())) {
      keep = std::find(pointers.begin(), pointers.end(), cursor->element()) != pointers.end();
    } else {
      keep = std::any_of(wanted.begin(), wanted.end(), [&](const PadElement& e) { return shows(*renderer, e); });
    }
    (keep ? remaining : removed).push_back(renderer);
  }
  Renderers added;
  for (const PadElement& element : wanted) {
    const auto shown = [&](const std::shared_ptr<RendererBase>& r) { return shows(*r, element); };
    // The new ones are searched too, so an element that two peers both send gets one renderer.
    if (std::any_of(remaining.begin(), remaining.end(), shown) || std::any_of(added.begin(), added.end(), shown))
      continue;
    try {
      added.push_back(RendererBase::fromInstance(element));
    } catch (const std::exception& e) {
      // A kind this build cannot draw stays out of the preview, nothing else.
      logLine(LogLevel::Verbose, QStringLiteral("A collaborator's element is not shown: ") + QString::fromUtf8(e.what()));
    }
  }
  for (const CollaboratorPointer& pointer : pointers) {
    const bool present = std::any_of(remaining.begin(), remaining.end(), [&](const auto& r) {
      const auto* cursor = dynamic_cast<const UserCursor*>(r.get());
      return cursor && cursor->element() == pointer;
    });
    if (!present) added.push_back(std::make_shared<UserCursor>(pointer));
  }

  const RuntimeDocument document = RuntimeDocument::of(editing);
  // The tasks are gathered before the first wait, so the setups can overlap. They read document,
  // which must stay in this frame until the last has ended.
  std::vector<QCoro::Task<>> setups;
  setups.reserve(added.size());
  for (const auto& renderer : added) setups.push_back(renderer->setup(document.data, document.assets, document.page));
  for (auto& setup : setups) co_await setup;
  // The tool state is untouched so far and only the added renderers belong to this call. An
  // outdated call disposes those and leaves the removed ones alone, as they may still be on the
  // canvas.
  if (disposed_ || generation != networkingGeneration_) {
    for (const auto& renderer : added) renderer->dispose();
    co_return;
  }
  for (const auto& renderer : removed) renderer->dispose();
  remaining.insert(remaining.end(), added.begin(), added.end());
  tools_->setForegrounds({.networkingForegrounds = std::move(remaining)});
}

}  // namespace quillet
