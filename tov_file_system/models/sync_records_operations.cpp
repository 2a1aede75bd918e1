#include <tov_file_system/models/sync_records.h>

#include <algorithm>
#include <cstdlib>

namespace quillet {
namespace {

// Times closer than this are the same version: servers and disks round.
constexpr qint64 kToleranceMs = 2000;

bool differs(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
  if (!a || !b) return a.has_value() != b.has_value();
  return std::llabs(a->msecsTo(*b)) > kToleranceMs;
}

QStringView opaqueTag(const QString& tag) {
  QStringView view(tag);
  view = view.trimmed();
  if (view.startsWith(u"W/", Qt::CaseInsensitive)) view = view.mid(2);
  return view;
}

}  // namespace

bool SyncedVersion::sameEtag(const QString& a, const QString& b) { return opaqueTag(a) == opaqueTag(b); }

bool SyncedVersion::describesRemote(const std::optional<QString>& tag, const std::optional<QDateTime>& modified,
                                    const std::optional<std::int64_t>& size) const {
  if (tag && etag()) return sameEtag(*tag, *etag());
  if (size && remoteSize() && *size != *remoteSize()) return false;
  return !differs(modified, remoteModified());
}

std::chrono::seconds SyncOperation::retryDelay() const {
  if (retryCount() <= 0) return std::chrono::seconds(0);
  if (retryCount() >= 6) return std::chrono::seconds(60);
  return std::chrono::seconds(std::min<std::int64_t>(60, std::int64_t(1) << retryCount()));
}

bool SyncOperation::shouldRetryNow(const QDateTime& now) const {
  if (status() != SyncOperationStatus::failed || retryCount() >= kMaxAttempts) return false;
  if (!lastAttempt()) return true;
  return lastAttempt()->msecsTo(now) >= std::chrono::milliseconds(retryDelay()).count();
}

QString SyncProgress::progressPercent() const {
  const double percent = totalFiles() < 1 ? 0.0 : double(completedFiles()) / double(totalFiles()) * 100.0;
  return QString::number(percent, 'f', 1) + u'%';
}

QString SyncResult::describe() const {
  QString text =
      QStringLiteral("SyncResult(path: %1, action: %2, success: %3")
          .arg(path(), quillet::toString(action()), success() ? QStringLiteral("true") : QStringLiteral("false"));
  if (error()) text += QStringLiteral(", error: ") + *error();
  return text + u')';
}

FileSyncStatus SyncFile::status() const {
  if (!remoteModified() && !remoteEtag()) {
    // Nothing on the server. A cached folder is only a container; a file
    // never synced is new here, and one changed here since the other side
    // removed it is an edit, and either goes up; anything else stays as it
    // is until the server answers again.
    if (isDirectory()) return FileSyncStatus::synced;
    if (!localModified()) return FileSyncStatus::offline;
    if (!synced() || localModified() != synced()->localModified()) return FileSyncStatus::localLatest;
    // Unchanged here since the last sync, and gone there: another device
    // deleted (or renamed) the very version this device holds.
    return FileSyncStatus::remoteLatest;
  }
  // A cached folder is only a container: its files carry the changes. This
  // comes before the times, since a folder's local time is only the
  // connection's last sync, which a first sync does not have.
  if (isDirectory()) return FileSyncStatus::synced;
  if (!localModified()) return FileSyncStatus::remoteLatest;
  if (!synced()) {
    // Both sides hold the file and nothing says which came from which, so a
    // difference is a conflict rather than a guess that overwrites one.
    return differs(localModified(), remoteModified()) ? FileSyncStatus::conflict : FileSyncStatus::synced;
  }
  const SyncedVersion& last = *synced();
  // Both local times come from this machine's disk: any difference is an edit.
  const bool localChanged = localModified() != last.localModified();
  const bool remoteChanged = !last.describesRemote(remoteEtag(), remoteModified(), remoteSize());
  if (localChanged && remoteChanged) return FileSyncStatus::conflict;
  if (localChanged) return FileSyncStatus::localLatest;
  if (remoteChanged) return FileSyncStatus::remoteLatest;
  return FileSyncStatus::synced;
}

}  // namespace quillet
