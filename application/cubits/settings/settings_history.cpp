/*
 * Puts history locations into one comparable form and removes duplicates by it. Adding and moving
 * entries and reading the stored history go through these functions.
 */
#include <application/cubits/settings/settings_history.h>

namespace quillet {

QString normalizeHistoryPath(const QString& path) {
  // An empty path stays empty and is therefore not the same entry as a lone slash.
  if (path.isEmpty() || path.startsWith(u'/')) return path;
  return u'/' + path;
}

AssetLocation normalizeHistoryLocation(const AssetLocation& location) {
  if (location.absolute()) return location;
  QString path = normalizeHistoryPath(location.path());
  if (path == location.path()) return location;
  return location.withPath(std::move(path));
}

bool isSameHistoryLocation(const AssetLocation& a, const AssetLocation& b) {
  return a.remote() == b.remote() && a.absolute() == b.absolute() &&
         normalizeHistoryPath(a.path()) == normalizeHistoryPath(b.path());
}

List<AssetLocation> normalizeRecentHistory(const std::vector<AssetLocation>& locations) {
  std::vector<AssetLocation> out;
  for (const AssetLocation& location : locations) {
    bool seen = false;
    for (const AssetLocation& kept : out)
      if (isSameHistoryLocation(kept, location)) seen = true;
    // Of a.qlet and /a.qlet on one remote, the earlier position survives, written as /a.qlet.
    if (!seen) out.push_back(normalizeHistoryLocation(location));
  }
  return List<AssetLocation>(std::move(out));
}

}  // namespace quillet
