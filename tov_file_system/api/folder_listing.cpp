#include <tov_file_system/api/folder_listing.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace quillet {

#if defined(__linux__) && defined(STATX_BTIME)

// One statx per entry, at the folder's descriptor: type, size and both dates
// at once, with no path to resolve again and no local time to convert (Qt's
// listing looked at each entry two or three times and converted its dates
// to local time and back).
std::vector<FolderEntry> listFolder(const QString& absolute) {
  std::vector<FolderEntry> entries;
  DIR* dir = ::opendir(QFile::encodeName(absolute).constData());
  if (!dir) return entries;
  const int fd = ::dirfd(dir);
  const auto utc = [](const struct statx_timestamp& at) {
    return QDateTime::fromMSecsSinceEpoch(qint64(at.tv_sec) * 1000 + at.tv_nsec / 1000000, Qt::UTC);
  };
  while (const dirent* found = ::readdir(dir)) {
    const char* name = found->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // The kind the folder already tells saves a look at links and the like,
    // and at folders, of which only the name is kept.
    if (found->d_type != DT_UNKNOWN && found->d_type != DT_REG && found->d_type != DT_DIR) continue;
    // File names are UTF-8 here; the decoder Qt picks for the local encoding
    // cost several times the statx itself.
    if (found->d_type == DT_DIR) {
      FolderEntry& entry = entries.emplace_back();
      entry.name = QString::fromUtf8(name);
      entry.isDirectory = true;
      continue;
    }
    struct statx info {};
    if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                &info) != 0)
      continue;
    const bool isDirectory = S_ISDIR(info.stx_mode);
    if (!isDirectory && !S_ISREG(info.stx_mode)) continue;
    FolderEntry& entry = entries.emplace_back();
    entry.name = QString::fromUtf8(name);
    entry.isDirectory = isDirectory;
    if (isDirectory) continue;
    entry.size = qint64(info.stx_size);
    if (info.stx_mask & STATX_MTIME) entry.modified = utc(info.stx_mtime);
    if (info.stx_mask & STATX_BTIME) entry.created = utc(info.stx_btime);
  }
  ::closedir(dir);
  return entries;
}

#else

std::vector<FolderEntry> listFolder(const QString& absolute) {
  std::vector<FolderEntry> entries;
  const auto valid = [](const QDateTime& time) {
    return time.isValid() ? std::optional<QDateTime>(time.toUTC()) : std::nullopt;
  };
  QDirIterator it(absolute, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  while (it.hasNext()) {
    it.next();
    const QFileInfo child = it.fileInfo();
    if (!child.isDir() && !child.isFile()) continue;
    FolderEntry& listed = entries.emplace_back();
    listed.name = child.fileName();
    listed.isDirectory = child.isDir();
    if (listed.isDirectory) continue;
    listed.size = child.size();
    listed.modified = valid(child.lastModified());
    listed.created = valid(child.birthTime());
  }
  return entries;
}

#endif

}  // namespace quillet
