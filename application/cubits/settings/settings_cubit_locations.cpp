/*
 * Maintains the settings that point at files: the recent history, starred paths, a connection's
 * stars and pinned paths, and the favourite templates and tools. The operations build new lists
 * from state() and pass a changed copy of the record to change(). When a history addition or a
 * move alters nothing, a ready task is returned and nothing is saved. Both normalise their
 * locations first, so stored and incoming paths are compared in one form.
 */
#include <application/cubits/settings/asset_references.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_history.h>
#include <async_state/async/ready_task.h>

#include <vector>

namespace quillet {

namespace {

constexpr std::size_t kHistoryLength = 10;

// A connection's stars (and a WebDAV connection's pinned paths) after a move
// inside it; none when the move touches none of them.
std::optional<ExternalStorage> movedInConnection(const ExternalStorage& storage, const QString& from, const QString& to,
                                                 bool directory) {
  const auto starred = movedReferencePaths(storage.starred(), from, to, directory);
  if (const auto* dav = storage.as<DavRemoteStorage>()) {
    const auto pinned = movedReferencePaths(dav->pinnedPaths(), from, to, directory);
    if (!starred && !pinned) return std::nullopt;
    // Perhaps only one of the two lists has moved; value_or keeps the other as it was.
    return ExternalStorage(
        dav->withStarred(starred.value_or(dav->starred())).withPinnedPaths(pinned.value_or(dav->pinnedPaths())));
  }
  if (!starred) return std::nullopt;
  return storage.withStarred(*starred);
}

}  // namespace

// Puts the location at the front and drops its older occurrence. With ten entries, a new one makes
// eleven and the last falls off; reopening the fourth only reorders the ten.
QCoro::Task<> SettingsCubit::addRecentHistory(AssetLocation location) {
  const AssetLocation entry = normalizeHistoryLocation(location);
  const List<AssetLocation>& history = state().history();
  if (!history.empty() && isSameHistoryLocation(history.front(), entry)) return readyTask();
  std::vector<AssetLocation> next{entry};
  for (const AssetLocation& old : history)
    if (!isSameHistoryLocation(old, entry)) next.push_back(old);
  // One entry at most: a longer history read from the store keeps its length.
  if (next.size() > kHistoryLength) next.pop_back();
  return change(state().withHistory(List<AssetLocation>(std::move(next))));
}

// The location may be a folder: entries below its path on the same remote go with it.
QCoro::Task<> SettingsCubit::removeRecentHistory(AssetLocation location) {
  std::vector<AssetLocation> next;
  for (const AssetLocation& old : state().history())
    if (old.remote() != location.remote() || !isPathAtOrBelow(old.path(), location.path())) next.push_back(old);
  return change(state().withHistory(List<AssetLocation>(std::move(next))));
}

// Rewrites the references after a file or folder has moved, gathering the changes to history,
// stars and connections into one state change.
QCoro::Task<> SettingsCubit::moveAssetReferences(AssetLocation from, AssetLocation to, bool directory) {
  from = normalizeHistoryLocation(from);
  to = normalizeHistoryLocation(to);
  const QuilletSettings& current = state();
  bool changed = false;

  std::vector<AssetLocation> history;
  for (const AssetLocation& entry : current.history()) {
    std::optional<QString> moved;
    if (entry.remote() == from.remote() && entry.absolute() == from.absolute())
      moved = movedReferencePath(entry.path(), from.path(), to.path(), directory);
    changed = changed || moved.has_value();
    // A moved entry takes the remote and the absolute flag of the target, not only the new path.
    history.push_back(moved ? to.withPath(*moved) : entry);
  }

  List<QString> starred = current.starred();
  // The record's own star list is for relative paths without a remote; the stars of a connection
  // lie in the connection itself.
  if (from.remote().isEmpty() && !from.absolute()) {
    if (auto moved = movedReferencePaths(starred, from.path(), to.path(), directory)) {
      starred = std::move(*moved);
      changed = true;
    }
  }

  std::vector<ExternalStorage> connections = current.connections().toVector();
  if (!from.remote().isEmpty()) {
    for (ExternalStorage& storage : connections) {
      if (storage.identifier() != from.remote()) continue;
      if (auto moved = movedInConnection(storage, from.path(), to.path(), directory)) {
        storage = std::move(*moved);
        changed = true;
      }
    }
  }

  if (!changed) return readyTask();
  // A move onto a path already in the history leaves two equal entries; normalising keeps the
  // first.
  return change(current.withHistory(normalizeRecentHistory(history))
                    .withStarred(std::move(starred))
                    .withConnections(List<ExternalStorage>(std::move(connections))));
}

QCoro::Task<> SettingsCubit::toggleStarred(AssetLocation location) {
  if (location.remote().isEmpty()) return change(state().withStarred(toggledItem(state().starred(), location.path())));
  const auto found = state().getRemote(location.remote());
  // An unknown connection leaves the state as it is, yet the record is still saved.
  if (!found) return save();
  // Null when the connection has no such list yet; the toggle then starts from an empty one.
  const List<QString>* paths = found->starred().find(QString());
  // Only the entry under "" changes; the other keys of the map stay.
  const auto starred =
      found->starred().inserted(QString(), toggledItem(paths ? *paths : List<QString>(), location.path()));
  std::vector<ExternalStorage> connections;
  for (const ExternalStorage& storage : state().connections())
    connections.push_back(storage.identifier() == found->identifier() ? storage.withStarred(starred) : storage);
  return change(state().withConnections(List<ExternalStorage>(std::move(connections))));
}

QCoro::Task<> SettingsCubit::changeDefaultTemplate(QString name) {
  return change(state().withDefaultTemplate(std::move(name)));
}

QCoro::Task<> SettingsCubit::toggleFavoriteTemplate(FavoriteLocation location) {
  return change(state().withFavoriteTemplates(toggledItem(state().favoriteTemplates(), location)));
}

QCoro::Task<> SettingsCubit::toggleFavoriteTool(PackAssetLocation location) {
  return change(state().withFavoriteTools(toggledItem(state().favoriteTools(), location)));
}

}  // namespace quillet
