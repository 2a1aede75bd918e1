#include <tov_file_system/api/folder_listing.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace quillet {

#if defined(__linux__) && defined(STATX_BTIME)

namespace {

// A name from the directory: where it starts in the names' buffer, and the
// kind the directory tells.
struct Named {
  std::size_t at;
  unsigned char kind;
};

// One statx per entry, at the folder's descriptor: type, size and both dates
// at once, with no path to resolve again and no local time to convert (Qt's
// listing looked at each entry two or three times and converted its dates
// to local time and back). File names are UTF-8 here; the decoder Qt picks
// for the local encoding cost several times the statx itself.
void describe(int fd, const char* names, const Named* begin, const Named* end, std::vector<FolderEntry>& out) {
  const auto utc = [](const struct statx_timestamp& at) {
    return QDateTime::fromMSecsSinceEpoch(qint64(at.tv_sec) * 1000 + at.tv_nsec / 1000000, Qt::UTC);
  };
  for (const Named* it = begin; it != end; ++it) {
    const char* name = names + it->at;
    // Of a folder only the name is kept, and the directory gave its kind.
    if (it->kind == DT_DIR) {
      FolderEntry& entry = out.emplace_back();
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
    FolderEntry& entry = out.emplace_back();
    entry.name = QString::fromUtf8(name);
    entry.isDirectory = isDirectory;
    if (isDirectory) continue;
    entry.size = qint64(info.stx_size);
    if (info.stx_mask & STATX_MTIME) entry.modified = utc(info.stx_mtime);
    if (info.stx_mask & STATX_BTIME) entry.created = utc(info.stx_btime);
  }
}

// From this many entries on, the second half is looked at on a thread of its
// own: the statx calls are nearly all the listing's time, and a thread costs
// about as much as a few dozen of them.
constexpr std::size_t kSplitAt = 256;

}  // namespace

std::vector<FolderEntry> listFolder(const QString& absolute) {
  std::vector<FolderEntry> entries;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(absolute).constData()), ::closedir);
  if (!dir) return entries;
  std::vector<char> names;
  std::vector<Named> named;
  while (const dirent* found = ::readdir(dir.get())) {
    const char* name = found->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // The kind the folder already tells saves a look at links and the like.
    if (found->d_type != DT_UNKNOWN && found->d_type != DT_REG && found->d_type != DT_DIR) continue;
    named.push_back({names.size(), found->d_type});
    names.insert(names.end(), name, name + std::strlen(name) + 1);
  }
  const int fd = ::dirfd(dir.get());
  const Named* first = named.data();
  const Named* last = first + named.size();
  const Named* half = last;
  entries.reserve(named.size());
  std::vector<FolderEntry> rest;
  std::exception_ptr failed;
  {
    // Joined when this block ends, also when this thread's half throws.
    std::jthread other;
    if (named.size() >= kSplitAt && std::thread::hardware_concurrency() > 1) {
      half = first + named.size() / 2;
      rest.reserve(std::size_t(last - half));
      try {
        other = std::jthread([&] {
          try {
            describe(fd, names.data(), half, last, rest);
          } catch (...) {
            failed = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
        // No thread to be had: this one looks at them all.
        half = last;
      }
    }
    describe(fd, names.data(), first, half, entries);
  }
  if (failed) std::rethrow_exception(failed);
  entries.insert(entries.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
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
