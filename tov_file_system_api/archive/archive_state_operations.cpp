#include <tov_file_system_api/archive/archive_state.h>

#include <QSet>

namespace quillet {

ArchiveState ArchiveState::withAsset(const QString& path, QByteArray bytes) const {
  std::vector<Map<QByteArray>::Entry> entries = added().entries();
  bool replaced = false;
  for (auto& entry : entries) {
    if (entry.first == path) {
      entry.second = std::move(bytes);
      replaced = true;
      break;
    }
  }
  if (!replaced) entries.emplace_back(path, std::move(bytes));
  return modified([&](Fields& f) {
    f.added = Map<QByteArray>::fromUniqueEntries(std::move(entries));
    f.removed = removed().erased(path);
  });
}

ArchiveState ArchiveState::withoutAssets(const QStringList& paths) const {
  const QSet<QString> gone(paths.begin(), paths.end());
  std::vector<Map<QByteArray>::Entry> entries;
  entries.reserve(added().size());
  for (const auto& entry : added())
    if (!gone.contains(entry.first)) entries.push_back(entry);
  return modified([&](Fields& f) {
    f.added = Map<QByteArray>::fromUniqueEntries(std::move(entries));
    f.removed = removed().inserted(paths);
  });
}

}  // namespace quillet
