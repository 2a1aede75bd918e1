#pragma once

#include <tov_file_system_api/archive/archive_state.h>
#include <tov_file_system_api/archive/entry_name.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QIODevice;

namespace quillet {

class ZipArchive;

// A document archive as read, never changed, plus the overlay of what changed
// since. Reading looks in the overlay first; a change makes a new value that
// shares the archive and carries a new overlay.
class ArchiveData {
 public:
  const std::shared_ptr<const ZipArchive>& archive() const { return archive_; }
  const ArchiveState& state() const { return state_; }

  // The entry's bytes (empty for an entry without content), none when absent.
  // Throws ArchiveError when the archive cannot produce them.
  std::optional<QByteArray> getAsset(const QString& path) const;
  // The size of the entry's bytes, none when absent, without reading them:
  // for an archive entry, the size its directory declares (which a read
  // holds it to).
  std::optional<std::uint64_t> assetSize(const QString& path) const;

  // The names below prefix that are present, prefix cut off (and one "/"
  // after it), archive entries first in archive order, then moved ones in
  // path order, then added ones. The prefix's own folder entry is left out.
  // With cutExtension each name is cut at its last ".".
  QStringList getAssets(const QString& prefix, bool cutExtension = false) const;

  // The merged entries as a new archive, unencrypted.
  std::shared_ptr<const ZipArchive> exportArchive() const;
  // The merged entries as ZIP bytes, encrypted with the overlay's password.
  // Unchanged entries are copied as they are stored.
  QByteArray exportAsBytes() const;
  // The same bytes written to out as they are made, never whole in memory
  // (an encrypted archive is still built whole first). Throws ArchiveError,
  // also when out fails.
  void exportTo(QIODevice& out) const;

 protected:
  ArchiveData(std::shared_ptr<const ZipArchive> archive, ArchiveState state);

 private:
  std::shared_ptr<const ZipArchive> archive_;
  ArchiveState state_;
};

// The changing operations, for every kind of value over an archive: Self
// makes the new value of its own kind with updateState(overlay).
template <class Self>
class ArchiveEditing {
 public:
  // Throws InvalidEntryNameError for a path outside the archive's folders.
  Self setAsset(const QString& path, QByteArray bytes) const {
    checkEntryPath(path);
    return self().updateState(self().state().withAsset(path, std::move(bytes)));
  }
  Self removeAsset(const QString& path) const { return removeAssets(QStringList{path}); }
  // Paths that do not exist are accepted.
  Self removeAssets(const QStringList& paths) const { return self().updateState(self().state().withoutAssets(paths)); }
  // None removes the password: the next export is not encrypted.
  Self changePassword(std::optional<QString> password) const {
    std::optional<Secret> secret;
    if (password) secret.emplace(std::move(*password));
    return self().updateState(self().state().withPassword(std::move(secret)));
  }

 private:
  const Self& self() const { return static_cast<const Self&>(*this); }
};

}  // namespace quillet
