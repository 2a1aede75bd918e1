/*
 * Rewrites stored path references after a file or folder was moved. The overloads build on one
 * another, from a single path to a list to a map of lists, and each returns none when nothing was
 * touched, so a caller can tell an unchanged value from a new one.
 */
#include <application/cubits/settings/asset_references.h>

#include <application/cubits/settings/settings_history.h>

namespace quillet {

bool isPathAtOrBelow(const QString& path, const QString& prefix) {
  if (path == prefix) return true;
  // The added slash keeps the match on whole segments; a prefix that already ends in one, such as
  // "/", must not get a second.
  const QString folder = prefix.endsWith(QLatin1Char('/')) ? prefix : prefix + QLatin1Char('/');
  return path.startsWith(folder);
}

std::optional<QString> movedReferencePath(const QString& path, const QString& from, const QString& to, bool directory) {
  const QString p = normalizeHistoryPath(path);
  const QString f = normalizeHistoryPath(from);
  const QString t = normalizeHistoryPath(to);
  if (p == f) return t;
  // The rest keeps its leading slash: moving "/notes" to "/old" cuts six characters off "/notes/a"
  // and gives "/old/a".
  if (directory && p.startsWith(f + QLatin1Char('/'))) return t + p.mid(f.size());
  return std::nullopt;
}

std::optional<List<QString>> movedReferencePaths(const List<QString>& paths, const QString& from, const QString& to,
                                                 bool directory) {
  std::vector<QString> out;
  out.reserve(paths.size());
  bool changed = false;
  for (const QString& path : paths) {
    auto moved = movedReferencePath(path, from, to, directory);
    changed = changed || moved.has_value();
    // An untouched path is kept as it was written, not in normalised form.
    out.push_back(moved ? std::move(*moved) : path);
  }
  if (!changed) return std::nullopt;
  return List<QString>(std::move(out));
}

std::optional<Map<List<QString>>> movedReferencePaths(const Map<List<QString>>& paths, const QString& from,
                                                      const QString& to, bool directory) {
  std::vector<Map<List<QString>>::Entry> out;
  bool changed = false;
  for (const auto& [key, list] : paths) {
    auto moved = movedReferencePaths(list, from, to, directory);
    changed = changed || moved.has_value();
    out.emplace_back(key, moved ? std::move(*moved) : list);
  }
  if (!changed) return std::nullopt;
  // The keys come unchanged from an existing map, so they are still unique, as this constructor
  // function expects.
  return Map<List<QString>>::fromUniqueEntries(std::move(out));
}

}  // namespace quillet
