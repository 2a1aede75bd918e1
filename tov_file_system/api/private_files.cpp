/*
 * Narrows access to files at two moments: a process-wide creation mask covers what is made from
 * now on, and chmod covers what is already on disk. The mask that was replaced is kept in one
 * atomic, from which the mode for files saved elsewhere is worked out later. The walk over an
 * existing folder does not use that state and can run on its own.
 */
#include <tov_file_system/api/private_files.h>

#include <async_state/core/log_sink.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace quillet {

namespace {

// Until the mask is replaced this gives 0666 & ~022 = 0644.
std::atomic<mode_t> desktopMask{022};

QFileDevice::Permissions permissionsOf(mode_t mode) {
  QFileDevice::Permissions permissions;
  const std::pair<mode_t, QFileDevice::Permission> bits[] = {
      {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner}, {S_IRGRP, QFileDevice::ReadGroup},
      {S_IWGRP, QFileDevice::WriteGroup}, {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}};
  for (const auto& [bit, permission] : bits)
    if (mode & bit) permissions |= permission;
  // Qt's owner bits are the user's too on Unix.
  if (mode & S_IRUSR) permissions |= QFileDevice::ReadUser;
  if (mode & S_IWUSR) permissions |= QFileDevice::WriteUser;
  return permissions;
}

// Takes the group's and everyone's access from what the user owns (and is
// not a link); true when it holds none now.
bool tighten(const QByteArray& path) {
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) return false;
  if (S_ISLNK(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) == 0) return true;
  // Masking with 07700 leaves the owner's bits alone: 0755 becomes 0700.
  if (::chmod(path.constData(), info.st_mode & 07700) == 0) return true;
  logLine(LogLevel::Warning, QStringLiteral("Could not make private: ") + QFile::decodeName(path),
          QString::fromLocal8Bit(std::strerror(errno)));
  return false;
}

}  // namespace

// A second call would store 077 here, and userFilePermissions would then give 0600.
void keepCreatedFilesPrivate() { desktopMask = ::umask(077); }

QFileDevice::Permissions userFilePermissions() { return permissionsOf(0666 & ~desktopMask.load()); }

bool tightenToOwner(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
  bool done = tighten(path);
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QByteArray child = QFile::encodeName(dir.filePath(name));
    struct stat childInfo {};
    if (::lstat(child.constData(), &childInfo) != 0) continue;
    // tighten stands left of && so that an earlier failure does not skip the remaining children.
    if (S_ISDIR(childInfo.st_mode) || S_ISREG(childInfo.st_mode)) done = tighten(child) && done;
  }
  return done;
}

}  // namespace quillet
