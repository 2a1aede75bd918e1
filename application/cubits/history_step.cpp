/*
 * Reduces the step between two loaded document states to elements removed from or appended to
 * layer ends, and yields nothing when the difference has another shape. A second function lists
 * the asset paths whose overlay entries differ between two notes. Both only read their arguments
 * and share no state.
 */
#include <application/cubits/history_step.h>

#include <quillet_api/protocol/asset_update_fields.h>

namespace quillet {

std::optional<DocumentStateChange> historyStep(const DocumentLoadSuccessPtr& shown, const DocumentLoadSuccessPtr& next) {
  if (!shown || !next || shown == next) return std::nullopt;
  if (shown->pageName() != next->pageName() || shown->pageReadError() || next->pageReadError()) return std::nullopt;
  if (shown->currentLayer() != next->currentLayer() || shown->invisibleLayers() != next->invisibleLayers())
    return std::nullopt;
  const DocumentPage& before = shown->page();
  const DocumentPage& after = next->page();
  // Emptying the layers on both sides leaves the rest of the page to compare, so a change outside
  // the layers yields no step.
  if (!(before.withLayers({}) == after.withLayers({}))) return std::nullopt;
  const auto& oldLayers = before.layers();
  const auto& newLayers = after.layers();
  if (oldLayers.size() != newLayers.size()) return std::nullopt;

  DocumentStateChange change{.state = next, .previous = shown};
  for (std::size_t i = 0; i < oldLayers.size(); ++i) {
    const DocumentLayer& was = oldLayers[i];
    const DocumentLayer& is = newLayers[i];
    if (was.id() != is.id() || was.name() != is.name()) return std::nullopt;
    const List<PadElement>& a = was.content();
    const List<PadElement>& b = is.content();
    // The prefix length picks the case: [A, B, C] against [A, B] gives 2, the whole new list, so C
    // was removed; [A, B] against [A, X] gives 1, shorter than both, so no step results.
    const std::size_t same = a.commonPrefix(b, [](const PadElement& x, const PadElement& y) { return x == y; });
    if (same == a.size() && same == b.size()) continue;
    if (same == b.size()) {
      // Taken off the end; the runtime finds renderers by element id.
      for (auto it = a.begin() + std::ptrdiff_t(same); it != a.end(); ++it) {
        if (!it->id()) return std::nullopt;
        change.removedElements.insert(*it->id());
      }
    } else if (same == a.size()) {
      // Appended renderers paint last, so only the current layer may grow.
      if (!is.id() || *is.id() != next->currentLayer()) return std::nullopt;
      change.addedElements.push_back(
          {.elements = List<PadElement>(b.begin() + std::ptrdiff_t(same), b.end()), .layer = *is.id()});
    } else {
      return std::nullopt;
    }
  }
  // Identical content also ends here, so an empty result does not tell "no change" from "not
  // expressible as a step".
  if (change.removedElements.isEmpty() && change.addedElements.empty()) return std::nullopt;
  // One kind per step: a removal and an addition together reload.
  if (!change.removedElements.isEmpty() && !change.addedElements.empty()) return std::nullopt;
  return change;
}

QStringList changedAssets(const NoteData& shown, const NoteData& next) {
  const ArchiveState& a = shown.state();
  const ArchiveState& b = next.state();
  QStringList changed;
  auto differs = [&](const QString& path) {
    const QByteArray* was = a.added().find(path);
    const QByteArray* is = b.added().find(path);
    // Bytes on one side only count as a difference; with bytes on neither, the removal marks
    // decide.
    if (!was || !is) return was != is || a.removed().contains(path) != b.removed().contains(path);
    // Implicitly shared arrays have the same data pointer, which spares comparing their bytes.
    return was->constData() != is->constData() && *was != *is;
  };
  auto consider = [&](const QString& path) {
    if (isAssetEntryPath(path) && !changed.contains(path) && differs(path)) changed.append(path);
  };
  // Both overlays: an entry only one of them changed differs as well.
  for (const ArchiveState* overlay : {&a, &b}) {
    for (const auto& [path, bytes] : overlay->added()) consider(path);
    for (const QString& path : overlay->removed()) consider(path);
  }
  return changed;
}

}  // namespace quillet
