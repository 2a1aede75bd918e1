/*
 * Keeps a store's folders and files as real folders and files on the local disk. A path inside the
 * store is normalised, turned into an absolute path and checked against links by confinedPath
 * before the disk is touched; the operations on absolute paths skip that check. Changes made
 * through createDirectory, deleteAsset, moveAsset and the save and update methods run one at a
 * time under writeLock_, while reads take no lock. With useIsolates_ set, readContents and
 * writeLocked hand their disk work to workers_ and wait for it; otherwise it runs on the calling
 * thread.
 */
#include <tov_file_system/api/io_directory_file_system.h>

#include <async_state/workers/pool_workers.h>
#include <tov_file_system/api/atomic_write.h>
#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/api/folder_listing.h>
#include <tov_file_system/api/free_name.h>
#include <tov_file_system_api/location/universal_path.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>

#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillet {
namespace {

// Built on the first call and then shared by the stores that ask for isolates without bringing
// their own workers. Each of them holds a shared_ptr to it.
std::shared_ptr<Workers> sharedPool() {
  static const std::shared_ptr<Workers> pool = std::make_shared<PoolWorkers>();
  return pool;
}

// In one allocation: a listing makes one for every entry.
QString childPath(const QString& parent, const QString& name) {
  // The root already ends in "/", so it is treated as an empty stem: "/" and "a" give "/a", not
  // "//a", while "/x" and "a" give "/x/a".
  const QStringView stem = parent == u"/" ? QStringView() : QStringView(parent);
  QString path;
  path.reserve(stem.size() + 1 + name.size());
  path.append(stem).append(u'/').append(name);
  return path;
}

// exists() follows a link and is false when the target is gone, so the second test is what makes a
// dangling link count as present.
bool existsAt(const QFileInfo& info) { return info.exists() || info.isSymLink(); }

struct DiskDates {
  std::optional<QDateTime> modified;
  std::optional<QDateTime> created;
};

// Qt reports a time the file system does not keep, often the birth time, as an invalid QDateTime;
// callers get none instead.
std::optional<QDateTime> validOrNone(const QDateTime& time) {
  return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

// The modification and birth times, in UTC. Qt hands them out in local time,
// and the two time-zone conversions per file took longer than the listing
// itself; where the kernel answers statx the times are read as they are.
DiskDates diskDatesOf(const QFileInfo& info) {
#if defined(__linux__) && defined(STATX_BTIME)
  // With flags 0 statx follows links, so a link shows its target's dates. If the call fails,
  // control falls through to the Qt times below.
  struct statx times {};
  if (statx(AT_FDCWD, QFile::encodeName(info.filePath()).constData(), 0, STATX_MTIME | STATX_BTIME, &times) == 0) {
    const auto utc = [](const struct statx_timestamp& at) {
      // Whole milliseconds, the rest cut off: 2 s and 345678901 ns become 2000 + 345 = 2345.
      return QDateTime::fromMSecsSinceEpoch(qint64(at.tv_sec) * 1000 + at.tv_nsec / 1000000, Qt::UTC);
    };
    DiskDates dates;
    // A successful statx may still leave out a field the file system does not have; stx_mask tells
    // which ones were filled in, and a missing one stays none.
    if (times.stx_mask & STATX_MTIME) dates.modified = utc(times.stx_mtime);
    if (times.stx_mask & STATX_BTIME) dates.created = utc(times.stx_btime);
    return dates;
  }
#endif
  return {validOrNone(info.lastModified().toUTC()), validOrNone(info.birthTime().toUTC())};
}

// The dates the disk keeps come with the listing's stat; a browser sorts and
// labels by them without opening the files.
FileSystemFile<QByteArray> fileEntityOf(const QFileInfo& info, AssetLocation location, std::optional<QByteArray> data) {
  DiskDates dates = diskDatesOf(info);
  return FileSystemFile<QByteArray>({.location = std::move(location),
                                     .lastModified = std::move(dates.modified),
                                     .created = std::move(dates.created),
                                     .size = info.size(),
                                     .data = std::move(data)});
}

void removeEntry(const QString& path) {
  // isDir() follows links, so isSymLink() has to be asked as well: a link to a folder would
  // otherwise reach removeRecursively.
  const QFileInfo info(path);
  // A link goes, never what it points to.
  if (info.isSymLink() || !info.isDir()) {
    if (!QFile::remove(path)) throw FileSystemError(QStringLiteral("Could not delete the file"), path);
  } else if (!QDir(path).removeRecursively()) {
    throw FileSystemError(QStringLiteral("Could not delete the folder"), path);
  }
}

bool isLink(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The real path of what exists of a path: its longest existing ancestor (or
// itself) with every link resolved; none when a link on the way leads nowhere.
std::optional<QString> realPathOfExisting(QString path) {
  // Climbs until something exists. For "/s/a/b.txt" with only "/s" on disk, lstat fails twice and
  // the real path of "/s" is returned, which lets a path be checked before it is created.
  while (true) {
    struct stat info {};
    // lstat sees the link itself, so a dangling link counts as existing here and then fails in
    // realpath, giving none. With stat the loop would climb past it and judge its parent instead.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
      char resolved[PATH_MAX];
      if (!::realpath(QFile::encodeName(path).constData(), resolved)) return std::nullopt;
      return QFile::decodeName(resolved);
    }
    const QString parent = upath::dirname(path);
    // A path that is its own parent is the top; without this stop the loop would not end.
    if (parent == path) return path;
    path = parent;
  }
}

// Links let a path that is textually inside the storage folder reach outside
// it (a synced or shared folder can hold them): the real path of every access
// must lie inside the folder's real path. With keepLink, a link at the path
// itself is what the operation acts on (deleted or moved, never followed), so
// only its parent is resolved.
void confine(const QString& directory, const QString& absolute, const QString& relative, bool keepLink = false) {
  // The storage folder is resolved too, so a store that is itself reached through a link still
  // matches its own files.
  const auto root = realPathOfExisting(directory);
  const QString checked = keepLink && isLink(absolute) ? upath::dirname(absolute) : absolute;
  const auto real = realPathOfExisting(checked);
  // If "/s/x" links to "/other", then "/s/x/new.txt" resolves to "/other" and is refused, though
  // its text lies under "/s". Equality admits the storage folder itself, and a path that could not
  // be resolved is refused.
  if (root && real && (*real == *root || upath::isWithin(*root, *real))) return;
  throw InvalidArgumentError(QStringLiteral("path"), QString::fromLatin1(kPathOutsideStorage), relative);
}

void makePath(const QString& path) {
  // mkpath creates the missing parents too, and fails when a plain file already has the name.
  if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
    throw FileSystemError(QStringLiteral("Could not create the folder"), path);
}

}  // namespace

// Workers passed in take precedence over the shared pool. workers_ may be null when useIsolates_
// is false, so test that flag before using it, as readContents and writeLocked do.
IODirectoryFileSystem::IODirectoryFileSystem(FileSystemConfig config, Options options)
    : DirectoryFileSystem(std::move(config), std::move(options.createDefault)),
      storage_(std::move(options.storage)),
      useIsolates_(options.useIsolates),
      workers_(options.workers ? std::move(options.workers) : (options.useIsolates ? sharedPool() : nullptr)) {}

std::optional<ExternalStorage> IODirectoryFileSystem::storage() const {
  if (!storage_) return std::nullopt;
  return ExternalStorage(*storage_);
}

QCoro::Task<bool> IODirectoryFileSystem::isInitialized() {
  auto asking = getDirectory();
  const QString directory = co_await asking;
  // The folder's presence is the whole test; whether the default content was ever written is not
  // looked at.
  co_return QFileInfo(directory).isDir();
}

QCoro::Task<> IODirectoryFileSystem::runInitialize() {
  // The empty path stands for the storage folder itself, which has to exist before runDefault.
  // createDirectory has let go of writeLock_ by the time it completes.
  auto creating = createDirectory(QString());
  co_await creating;
  auto defaults = runDefault();
  co_await defaults;
}

// getAbsolutePath checks the path as text; confine then checks where it really leads on disk. Pass
// keepLink when the operation concerns the name itself, as deleting, moving and hasAsset do, and
// leave it false when the content behind the path is read or written.
QCoro::Task<QString> IODirectoryFileSystem::confinedPath(QString path, bool keepLink) {
  auto resolving = getAbsolutePath(path);
  const QString absolute = co_await resolving;
  auto asking = getDirectory();
  const QString directory = co_await asking;
  confine(upath::normalize(directory), absolute, normalizeRelativePath(path), keepLink);
  co_return absolute;
}

// Reads one level: a subfolder comes back as a location without its assets, and file contents are
// loaded only with readData. Something that is neither file nor folder, or is missing, gives none.
QCoro::Task<IODirectoryFileSystem::Snapshot> IODirectoryFileSystem::readAsset(QString path, ReadOptions options) {
  const QString p = normalizePath(path);
  auto resolving = confinedPath(p);
  const QString absolute = co_await resolving;
  const QFileInfo info(absolute);
  if (info.isFile()) {
    std::optional<QByteArray> data;
    if (options.readData) {
      auto reading = readContents({absolute});
      std::vector<QByteArray> read = co_await reading;
      // One path went in, so exactly one result comes back and front() is valid.
      data = std::move(read.front());
    }
    co_return Entity(fileEntityOf(info, locationOf(p), std::move(data)));
  }
  if (!info.isDir()) co_return std::nullopt;
  std::vector<FolderEntry> listed = listFolder(absolute);
  std::vector<Entity> children;
  children.reserve(listed.size());
  // Files are set apart from folders so that contents[i] later belongs to files[i]. As a result
  // folders come first among the children, then files, each group in the order listFolder gave.
  std::vector<FolderEntry> files;
  files.reserve(listed.size());
  for (FolderEntry& entry : listed) {
    if (entry.isDirectory) {
      children.push_back(Directory({.location = locationOf(childPath(p, entry.name))}));
    } else {
      files.push_back(std::move(entry));
    }
  }
  std::vector<QByteArray> contents;
  if (options.readData) {
    std::vector<QString> paths;
    paths.reserve(files.size());
    for (const FolderEntry& file : files) paths.push_back(absolute + u'/' + file.name);
    auto reading = readContents(std::move(paths));
    contents = co_await reading;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::optional<QByteArray> data;
    // contents is empty when readData is false, so it may be indexed only under this test.
    if (options.readData) data = std::move(contents[i]);
    FolderEntry& file = files[i];
    children.push_back(FileSystemFile<QByteArray>({.location = locationOf(childPath(p, file.name)),
                                                   .lastModified = std::move(file.modified),
                                                   .created = std::move(file.created),
                                                   .size = file.size,
                                                   .data = std::move(data)}));
  }
  co_return Entity(Directory({.location = locationOf(p), .assets = List<Entity>(std::move(children))}));
}

// Returns one entry per path, in the same order, which readAsset relies on. The whole list is a
// single job, and the lambda has its own copy of the paths.
QCoro::Task<std::vector<QByteArray>> IODirectoryFileSystem::readContents(std::vector<QString> paths) {
  const auto readAll = [paths] {
    std::vector<QByteArray> read;
    read.reserve(paths.size());
    for (const QString& path : paths) read.push_back(readWholeFile(path));
    return read;
  };
  if (!useIsolates_) co_return readAll();
  // A large document read on the caller's thread held up the interface (a
  // browser reads the documents on screen for their thumbnails).
  auto reading = workers_->run(readAll);
  co_return co_await reading;
}

QCoro::Task<IODirectoryFileSystem::Directory> IODirectoryFileSystem::createDirectory(QString path, WriteOptions) {
  const QString p = normalizePath(path);
  // The lock comes before the path check, so no other locked change of this store falls between
  // checking the path and creating the folder.
  auto locking = writeLock_.lock();
  const AsyncMutexLock held = co_await locking;
  auto resolving = confinedPath(p);
  const QString absolute = co_await resolving;
  makePath(absolute);
  co_return Directory({.location = locationOf(p)});
}

QCoro::Task<> IODirectoryFileSystem::updateFile(QString path, QByteArray data, WriteOptions) {
  const QString p = normalizePath(path);
  auto resolving = confinedPath(p);
  const QString absolute = co_await resolving;
  // The writer holds a (shared, immutable) copy of the bytes.
  auto writing = writeLocked(absolute, [data](QIODevice& out) { out.write(data); });
  co_await writing;
}

QCoro::Task<> IODirectoryFileSystem::updateFileStreamed(QString path, StreamWriter write, WriteOptions) {
  const QString p = normalizePath(path);
  auto resolving = confinedPath(p);
  const QString absolute = co_await resolving;
  auto writing = writeLocked(absolute, std::move(write));
  co_await writing;
}

// Takes writeLock_ itself, so call it without holding the lock. The lock is kept while the worker
// runs, so the next write starts after this one has finished or thrown.
QCoro::Task<> IODirectoryFileSystem::writeLocked(QString absolute, StreamWriter write) {
  auto locking = writeLock_.lock();
  const AsyncMutexLock held = co_await locking;
  if (useIsolates_) {
    // The worker gets copies of the path and the writer.
    auto job = [absolute, write] { writeFileAtomically(absolute, write); };
    auto writing = workers_->run(std::move(job));
    co_await writing;
  } else {
    writeFileAtomically(absolute, write);
  }
}

QCoro::Task<> IODirectoryFileSystem::deleteAsset(QString path) {
  const QString p = normalizePath(path);
  auto locking = writeLock_.lock();
  const AsyncMutexLock held = co_await locking;
  // keepLink lets a link that points outside the storage be deleted: its parent is checked, not
  // its target.
  auto resolving = confinedPath(p, true);
  const QString absolute = co_await resolving;
  // A missing entry is no error. existsAt also lets a dangling link through, so it can be removed.
  if (existsAt(QFileInfo(absolute))) removeEntry(absolute);
}

QCoro::Task<IODirectoryFileSystem::Snapshot> IODirectoryFileSystem::moveAsset(QString from, QString to) {
  const QString f = normalizePath(from);
  const QString t = normalizePath(to);
  // Moving onto itself changes nothing and returns the entry as it is, or none if it is missing.
  if (f == t) {
    auto getting = getAsset(f);
    Snapshot entry = co_await getting;
    co_return entry;
  }
  // The inner block ends the lock's life before getAsset reads the moved entry back. Both ends are
  // resolved with keepLink, since a move acts on the names.
  bool moved = false;
  {
    auto locking = writeLock_.lock();
    const AsyncMutexLock held = co_await locking;
    auto resolvingFrom = confinedPath(f, true);
    const QString absoluteFrom = co_await resolvingFrom;
    auto resolvingTo = confinedPath(t, true);
    const QString absoluteTo = co_await resolvingTo;
    auto moving = moveAbsolute(absoluteFrom, absoluteTo);
    moved = co_await moving;
  }
  if (!moved) co_return std::nullopt;
  auto getting = getAsset(t, FetchOptions{.listLevel = 0});
  Snapshot entry = co_await getting;
  co_return entry;
}

QCoro::Task<bool> IODirectoryFileSystem::hasAsset(QString path) {
  // keepLink matters here: without it, asking about a link that leads outside the storage would
  // throw instead of answering true.
  auto resolving = confinedPath(normalizePath(path), true);
  const QString absolute = co_await resolving;
  const QFileInfo info(absolute);
  // A link takes its name, wherever it points, so a new file never replaces it.
  co_return info.isFile() || info.isDir() || info.isSymLink();
}

// One read of the folder instead of a look at each numbered name in turn;
// the first name it lacks is looked at once more, as the folder may have
// changed since.
QCoro::Task<QString> IODirectoryFileSystem::findAvailableName(QString path) {
  const QString p = normalizePath(path);
  // The folder is followed rather than kept as a link, because the new entry will be created
  // inside whatever it leads to.
  auto resolving = confinedPath(upath::dirname(p));
  const QString folder = co_await resolving;
  QSet<QString> taken;
  // If the folder cannot be opened, taken stays empty and hasAsset alone decides for each
  // candidate.
  if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
    while (const dirent* entry = ::readdir(dir)) taken.insert(QFile::decodeName(entry->d_name));
    ::closedir(dir);
  }
  // Holding taken by reference works because this coroutine's frame, which owns it, stays alive
  // until finding has completed.
  auto finding = findFreeName(p, [this, &taken](QString candidate) -> QCoro::Task<bool> {
    if (taken.contains(upath::basename(candidate))) co_return true;
    auto looking = hasAsset(std::move(candidate));
    co_return co_await looking;
  });
  QString free = co_await finding;
  co_return free;
}

QCoro::Task<std::optional<QString>> IODirectoryFileSystem::localFile(QString path) {
  auto resolving = confinedPath(normalizePath(path));
  const QString absolute = co_await resolving;
  // A folder or a missing path gives none. A link to a file inside the storage passes, and the
  // path returned is the link's own.
  if (!QFileInfo(absolute).isFile()) co_return std::nullopt;
  co_return absolute;
}

QCoro::Task<std::optional<QByteArray>> IODirectoryFileSystem::loadAbsolute(QString path) {
  if (!QFileInfo(path).isFile()) co_return std::nullopt;
  co_return readWholeFile(path);
}

QCoro::Task<> IODirectoryFileSystem::saveAbsolute(QString path, QByteArray data) {
  // Shares writeLock_ with the writes inside the store, so the two kinds do not overlap.
  auto locking = writeLock_.lock();
  const AsyncMutexLock held = co_await locking;
  writeFileAtomically(path, data);
}

QCoro::Task<> IODirectoryFileSystem::saveAbsoluteStreamed(QString path, StreamWriter write) {
  auto writing = writeLocked(path, std::move(write));
  co_await writing;
}

// An empty from or to stands for the storage folder. Returns false when both ends are the same,
// the source is missing, or it can be neither renamed nor copied; throws when the target is taken.
// It takes no lock, so moveAsset can call it with writeLock_ held and it can call itself for the
// entries of a folder.
QCoro::Task<bool> IODirectoryFileSystem::moveAbsolute(QString from, QString to) {
  if (from.isEmpty() || to.isEmpty()) {
    auto asking = getDirectory();
    const QString directory = co_await asking;
    if (from.isEmpty()) from = directory;
    if (to.isEmpty()) to = directory;
  }
  const QString f = upath::normalize(from.replace(u'\\', u'/'));
  const QString t = upath::normalize(to.replace(u'\\', u'/'));
  if (f == t) co_return false;
  const QFileInfo source(f);
  if (!existsAt(source)) co_return false;
  const QFileInfo target(t);
  // Hidden and system entries are counted too, so a folder holding just ".x" is not taken for
  // empty.
  const bool emptyFolderTarget = source.isDir() && target.isDir() &&
                                 QDir(t).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // Moving "/a" to "/a/b" would place a folder inside itself. An existing target is accepted only
  // when both ends are folders and the target is empty.
  if (upath::isWithin(f, t) || (existsAt(target) && !emptyFolderTarget))
    throw FileSystemError(QStringLiteral("Destination already exists or is inside source"), t);
  // A rename does not create missing parent folders, so they are made first.
  makePath(upath::dirname(t));
  // A link to a folder goes the file way, which moves the link by its name and leaves the folder
  // it points to alone.
  const bool renamed = source.isDir() && !source.isSymLink() ? QDir().rename(f, t) : QFile::rename(f, t);
  if (renamed) co_return true;
  if (source.isDir() && !source.isSymLink()) {
    // Across volumes, or onto an empty folder the platform will not replace.
    makePath(t);
    // QDir::System is needed for links whose target is gone; entryList leaves them out otherwise.
    const QStringList names = QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
      auto moving = moveAbsolute(f + u'/' + name, t + u'/' + name);
      co_await moving;
    }
    // rmdir removes only an empty folder. If an entry was left behind because its own move
    // returned false, this fails and throws, and that entry is still there.
    if (!QDir().rmdir(f)) throw FileSystemError(QStringLiteral("Could not delete the folder"), f);
    co_return true;
  }
  if (source.isFile()) {
    // The source is deleted only after the copy has succeeded, so a failed copy leaves it in
    // place.
    if (!QFile::copy(f, t)) throw FileSystemError(QStringLiteral("Could not copy the file"), f);
    if (!QFile::remove(f)) throw FileSystemError(QStringLiteral("Could not delete the file"), f);
    co_return true;
  }
  co_return false;
}

}  // namespace quillet
