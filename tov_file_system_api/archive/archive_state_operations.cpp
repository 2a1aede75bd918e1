#include <tov_file_system_api/archive/archive_state.h>

#include <algorithm>
#include <array>

namespace quillet {

ArchiveState ArchiveState::withAsset(const QString& path, QByteArray bytes) const {
  return modified([&](Fields& f) {
    f.added = added().inserted(path, std::move(bytes));
    f.removed = removed().erased(path);
    f.moved = moved().erased(path);
  });
}

ArchiveState ArchiveState::withoutAssets(const QStringList& paths) const {
  EntryMap kept = added();
  PathMap stillMoved = moved();
  for (const auto& path : paths) {
    kept = kept.erased(path);
    stillMoved = stillMoved.erased(path);
  }
  return modified([&](Fields& f) {
    f.added = std::move(kept);
    f.moved = std::move(stillMoved);
    f.removed = removed().inserted(paths);
  });
}

ArchiveState ArchiveState::withMovedAsset(const QString& from, const QString& to) const {
  if (from == to) return *this;
  // Added bytes move as they are: they are shared, not copied.
  if (const QByteArray* bytes = added().find(from)) return withoutAssets({from}).withAsset(to, *bytes);
  const QString source = movedFrom(from) ? *movedFrom(from) : from;
  if (source == to) {
    // Back where it came from: no longer moved.
    return modified([&](Fields& f) {
      f.moved = moved().erased(from);
      f.removed = removed().inserted(std::array{from}).erased(to);
    });
  }
  return modified([&](Fields& f) {
    f.added = added().erased(to);
    f.moved = moved().erased(from).inserted(to, source);
    f.removed = removed().inserted(std::array{from}).erased(to);
  });
}

ArchiveState ArchiveState::withMovedAssets(const std::vector<std::pair<QString, QString>>& moves) const {
  // Each from leaves (removed, no longer added or moved); then each to shows
  // what its from showed: added bytes as they are, an archive entry as a move
  // from its own path, unless that is the to itself.
  std::vector<QString> froms, tos, addedGone, movedGone;
  std::vector<EntryMap::Entry> addedSet;
  std::vector<std::pair<QString, QString>> movedSet;
  froms.reserve(moves.size());
  tos.reserve(moves.size());
  addedGone.reserve(2 * moves.size());
  movedGone.reserve(2 * moves.size());
  movedSet.reserve(moves.size());
  for (const auto& [from, to] : moves) {
    if (from == to) continue;
    froms.push_back(from);
    tos.push_back(to);
    if (const QByteArray* bytes = added().find(from)) {
      addedSet.emplace_back(to, *bytes);
      movedGone.push_back(to);
      continue;
    }
    const QString* movedSource = movedFrom(from);
    const QString& source = movedSource ? *movedSource : from;
    if (source == to) continue;  // back where it came from
    addedGone.push_back(to);
    movedSet.emplace_back(to, source);
  }
  if (froms.empty()) return *this;
  addedGone.insert(addedGone.end(), froms.begin(), froms.end());
  movedGone.insert(movedGone.end(), froms.begin(), froms.end());
  std::sort(tos.begin(), tos.end());
  std::vector<QString> left;
  for (const QString& from : froms)
    if (!std::binary_search(tos.begin(), tos.end(), from)) left.push_back(from);
  return modified([&](Fields& f) {
    f.added = added().updated(addedGone, std::move(addedSet));
    f.moved = moved().updated(std::move(movedGone), std::move(movedSet));
    f.removed = removed().updated(std::move(tos), left);
  });
}

}  // namespace quillet
