/*
 * Reads an archive through its overlay of changes: added bytes first, then moves, then removals,
 * and last the archive itself. Lookups and size queries share that order, and exports hand the
 * overlay to the archive's writer.
 */
#include <quillet_api/models/document/archive_data.h>

#include <quillet_api/archive/zip_archive.h>

#include <QSet>

namespace quillet {

// A null archive becomes the empty one, so the other methods can use archive_ unchecked.
ArchiveData::ArchiveData(std::shared_ptr<const ZipArchive> archive, ArchiveState state)
    : archive_(archive ? std::move(archive) : ZipArchive::empty()), state_(std::move(state)) {}

std::optional<QByteArray> ArchiveData::getAsset(const QString& path) const {
  if (const QByteArray* added = state_.added().find(path)) return *added;
  if (const QString* source = state_.movedFrom(path)) {
    // The source is looked up in the archive directly, so a moved entry stays readable even when
    // its old path is marked removed.
    if (auto index = archive_->indexOf(*source)) return archive_->read(*index);
    return std::nullopt;
  }
  if (state_.removed().contains(path)) return std::nullopt;
  if (auto index = archive_->indexOf(path)) return archive_->read(*index);
  return std::nullopt;
}

std::optional<std::uint64_t> ArchiveData::assetSize(const QString& path) const {
  if (const QByteArray* added = state_.added().find(path)) return std::uint64_t(added->size());
  const QString* source = state_.movedFrom(path);
  if (!source && state_.removed().contains(path)) return std::nullopt;
  if (auto index = archive_->indexOf(source ? *source : path)) return archive_->entries()[*index].size;
  return std::nullopt;
}

QStringList ArchiveData::getAssets(const QString& prefix, bool cutExtension) const {
  QStringList names;
  QSet<QString> seen;
  const auto consider = [&](const QString& path) {
    if (!path.startsWith(prefix) || path == prefix || state_.removed().contains(path)) return;
    // Duplicates are judged by full path, so with cutExtension a.png and a.jpg both yield "a".
    if (seen.contains(path)) return;
    seen.insert(path);
    // Prefix "QLET/palettes" turns "QLET/palettes/A.json" into "/A.json", then "A.json", and "A"
    // with cutExtension.
    QString name = path.mid(prefix.size());
    if (name.startsWith(u'/')) name.remove(0, 1);
    if (cutExtension) {
      const qsizetype dot = name.lastIndexOf(u'.');
      if (dot >= 0) name.truncate(dot);
    }
    names.push_back(std::move(name));
  };
  for (const auto& entry : archive_->entries()) consider(entry.name);
  for (const auto& [path, source] : state_.moved()) consider(path);
  for (const auto& [path, bytes] : state_.added()) consider(path);
  return names;
}

std::shared_ptr<const ZipArchive> ArchiveData::exportArchive() const {
  // The password is dropped first so that the written bytes can be reopened without one.
  return ZipArchive::open(archive_->write(state_.withPassword(std::nullopt)));
}

QByteArray ArchiveData::exportAsBytes() const { return archive_->write(state_); }

void ArchiveData::exportTo(QIODevice& out) const { archive_->write(state_, out); }

}  // namespace quillet
