#include <tov_file_system_api/archive/archive_state.h>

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

}  // namespace quillet
