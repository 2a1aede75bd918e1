/*
 * Answers directory requests from a flat map of paths to bytes. The asset methods normalise the
 * path first, look for a file at exactly that path, and otherwise infer folders from stored paths
 * that start with the folder's prefix. The absolute methods work on the same map with the path as
 * given.
 */
#include <tov_file_system/api/mock_file_system.h>

#include <QSet>

#include <vector>

namespace quillet {
namespace {

// The root already ends in a slash; adding another would give "//", which matches no normalised
// path.
QString prefixOf(const QString& path) { return path == u"/" ? path : path + u'/'; }

}  // namespace

MockFileSystem::MockFileSystem(FileSystemConfig config, DirectoryDefault createDefault)
    : DirectoryFileSystem(std::move(config), std::move(createDefault)) {}

QCoro::Task<bool> MockFileSystem::isInitialized() { co_return initialized_; }

QCoro::Task<> MockFileSystem::runInitialize() {
  // Set before the default runs, so a hook that asks isInitialized gets true.
  initialized_ = true;
  auto defaults = runDefault();
  co_await defaults;
}

QCoro::Task<MockFileSystem::Snapshot> MockFileSystem::readAsset(QString path, ReadOptions options) {
  const QString p = normalizePath(path);
  if (const QByteArray* bytes = content_.find(p)) {
    std::optional<QByteArray> data;
    if (options.readData) data = *bytes;
    co_return Entity(File({.location = locationOf(p), .data = std::move(data)}));
  }
  const QString prefix = prefixOf(p);
  std::vector<Entity> children;
  QSet<QString> seen;
  bool any = false;
  for (const auto& [stored, bytes] : content_.entries()) {
    if (!stored.startsWith(prefix)) continue;
    any = true;
    const QString rest = stored.mid(prefix.size());
    // With p "/a", the stored "/a/b/c.txt" leaves "b/c.txt" and the name "b". For "/a/d.txt"
    // indexOf gives -1, and left(-1) keeps the whole "d.txt".
    const QString name = rest.left(rest.indexOf(u'/'));
    // Many files below one subfolder yield a single child, placed where the first of them was
    // stored.
    if (seen.contains(name)) continue;
    seen.insert(name);
    const QString childAt = prefix + name;
    if (const QByteArray* file = content_.find(childAt)) {
      std::optional<QByteArray> data;
      if (options.readData) data = *file;
      children.push_back(File({.location = locationOf(childAt), .data = std::move(data)}));
    } else {
      // The child comes without its own assets: a read lists one level.
      children.push_back(Directory({.location = locationOf(childAt)}));
    }
  }
  // The root exists even when nothing is stored.
  if (!any && p != u"/") co_return std::nullopt;
  co_return Entity(Directory({.location = locationOf(p), .assets = List<Entity>(std::move(children))}));
}

QCoro::Task<MockFileSystem::Directory> MockFileSystem::createDirectory(QString path, WriteOptions) {
  // Nothing is stored, so hasAsset stays false for the folder until a file is written below it.
  co_return Directory({.location = locationOf(normalizePath(path))});
}

QCoro::Task<> MockFileSystem::updateFile(QString path, QByteArray data, WriteOptions) {
  content_.set(normalizePath(path), std::move(data));
  co_return;
}

QCoro::Task<> MockFileSystem::deleteAsset(QString path) {
  content_.remove(normalizePath(path), true);
  co_return;
}

QCoro::Task<MockFileSystem::Snapshot> MockFileSystem::moveAsset(QString from, QString to) {
  const QString f = normalizePath(from);
  const QString t = normalizePath(to);
  if (const QByteArray* found = content_.find(f)) {
    // Copied because found points into the entries that remove is about to change.
    const QByteArray bytes = *found;
    content_.remove(f);
    content_.set(t, bytes);
    co_return Entity(File({.location = locationOf(t), .data = bytes}));
  }
  const QString prefix = prefixOf(f);
  // Copies again, since the loops below change the vector this one walks.
  std::vector<MockContent::Entry> moving;
  for (const auto& entry : content_.entries())
    if (entry.first.startsWith(prefix)) moving.push_back(entry);
  if (moving.empty()) co_return std::nullopt;
  // All sources go before any target is set. Moving "/a" to "/a/b" turns "/a/x" into "/a/b/x"; if
  // that was a source as well, removing it afterwards would lose the moved file.
  for (const auto& [stored, bytes] : moving) content_.remove(stored);
  for (const auto& [stored, bytes] : moving) content_.set(prefixOf(t) + stored.mid(prefix.size()), bytes);
  co_return Entity(Directory({.location = locationOf(t)}));
}

QCoro::Task<bool> MockFileSystem::hasAsset(QString path) {
  const QString p = normalizePath(path);
  if (p == u"/" || content_.contains(p)) co_return true;
  const QString prefix = prefixOf(p);
  // A folder exists as soon as one stored path lies below it.
  for (const auto& entry : content_.entries())
    if (entry.first.startsWith(prefix)) co_return true;
  co_return false;
}

QCoro::Task<std::optional<QByteArray>> MockFileSystem::loadAbsolute(QString path) {
  const QByteArray* bytes = content_.find(path);
  co_return bytes ? std::optional<QByteArray>(*bytes) : std::nullopt;
}

QCoro::Task<> MockFileSystem::saveAbsolute(QString path, QByteArray data) {
  content_.set(path, std::move(data));
  co_return;
}

QCoro::Task<bool> MockFileSystem::moveAbsolute(QString from, QString to) {
  const QByteArray* found = content_.find(from);
  // Only a file at exactly this path moves; a folder gives false.
  if (!found) co_return false;
  const QByteArray bytes = *found;
  content_.remove(from);
  content_.set(to, bytes);
  co_return true;
}

}  // namespace quillet
