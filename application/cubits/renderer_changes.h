#pragma once

// What one handed-over change makes of the runtime's renderers of the
// current page: the bloc says what changed (elements added, replaced,
// removed or restacked, backgrounds, areas, an asset) and this turns it into
// renderers. Every element renderer is made through the placeholder's
// fallback, so an element without a renderer of its own is still drawn.

#include <application/bloc/document_runtime.h>

#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

struct RendererChanges {
  // Made for the added elements, in order; not set up yet.
  RendererList added;
  // The whole new list of the page's renderers when the change replaced it
  // (without the added ones); the new ones in it are not set up yet.
  std::optional<RendererList> replaced;
  // Made for the new backgrounds; not set up yet.
  std::optional<RendererList> backgrounds;
  // Each renderer that gave way, with those that took its place, for the tool handler.
  std::vector<std::pair<std::shared_ptr<RendererBase>, RendererList>> updated;
  // The selected renderers afterwards, when the change replaced selected ones.
  std::optional<RendererList> selection;
  // Ids that leave the selection.
  QStringList deselected;
  // The renderers that left the page: removed, or changed into others
  // (disposed already).
  RendererList dropped;
  // The renderers that show the updated asset.
  RendererList invalidated;
  // A renderer asked for the whole runtime to be rebuilt.
  bool reset = false;
  // A removed renderer lay on another layer than the current one.
  bool resetAllLayers = false;

  // The renderers made here, which need setting up: backgrounds, the
  // replacements of changed elements, the added ones.
  RendererList fresh() const;
  // Puts `replacement` wherever `made`, one of the fresh renderers, stands.
  void substitute(const std::shared_ptr<RendererBase>& made, const std::shared_ptr<RendererBase>& replacement);
};

// The renderers after `change`, from the runtime's `current` list and the
// selected renderers (none without a selection). It disposes the renderers
// it drops and tells the renderers of the area updates.
RendererChanges deriveRendererChanges(const DocumentStateChange& change, const RendererList& current,
                                      const std::optional<RendererList>& selected);

}  // namespace quillet
