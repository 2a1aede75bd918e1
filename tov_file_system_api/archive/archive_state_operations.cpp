#include <tov_file_system_api/archive/archive_state.h>

namespace quillet {

ArchiveState ArchiveState::withAsset(const QString& path, QByteArray bytes) const {
  return modified([&](Fields& f) {
    f.added = added().inserted(path, std::move(bytes));
    f.removed = removed().erased(path);
  });
}

ArchiveState ArchiveState::withoutAssets(const QStringList& paths) const {
  EntryMap kept = added();
  for (const auto& path : paths) kept = kept.erased(path);
  return modified([&](Fields& f) {
    f.added = std::move(kept);
    f.removed = removed().inserted(paths);
  });
}

}  // namespace quillet
