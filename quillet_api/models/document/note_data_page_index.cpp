#include <quillet_api/models/document/note_data.h>

#include <quillet_api/models/document/note_paths.h>
#include <quillet_api/models/document/page_index.h>
#include <quillet_api/archive/zip_archive.h>

#include <mutex>

namespace quillet {

// Shared by copies of one value; filled once, on first use, unless the change
// that made the value filled it already.
struct NoteData::PageCache {
  std::mutex mutex;
  std::optional<PageIndex> index;
};

namespace {

// The stem of a page entry: a path right below the pages folder with its
// extension cut, as the listing of that folder gives it.
std::optional<QString> stemOfPath(const QString& path) {
  if (!path.startsWith(notePaths::pages) || path.size() == notePaths::pages.size()) return std::nullopt;
  QString name = path.mid(notePaths::pages.size());
  if (name.startsWith(u'/')) name.remove(0, 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.contains(u'/')) return std::nullopt;
  return name;
}

std::shared_ptr<NoteData::PageCache> cacheOf(std::optional<PageIndex> index) {
  auto cache = std::make_shared<NoteData::PageCache>();
  cache->index = std::move(index);
  return cache;
}

}  // namespace

NoteData::NoteData(std::shared_ptr<const ZipArchive> archive, ArchiveState state,
                   std::shared_ptr<const NoteData> parent, std::shared_ptr<PageCache> pages)
    : NoteDisplay(std::move(archive), std::move(state)),
      parent_(std::move(parent)),
      pages_(pages ? std::move(pages) : std::make_shared<PageCache>()) {}

NoteData NoteData::updateState(ArchiveState state) const {
  return NoteData(archive(), std::move(state), parent_, cacheOf(std::nullopt));
}

bool NoteData::hasEntry(const QString& path) const {
  if (state().added().contains(path) || state().moved().contains(path)) return true;
  return !state().removed().contains(path) && archive()->indexOf(path);
}

std::uint64_t NoteData::placeOf(const QString& path) const {
  // Archive entries in their order (a moved one where it came from), then
  // the overlay's own in its order.
  if (const QString* source = state().movedFrom(path)) return archive()->indexOf(*source).value_or(0);
  if (const auto at = archive()->indexOf(path)) return *at;
  return archive()->entries().size() + state().added().orderOf(path).value_or(0);
}

const PageIndex& NoteData::pageIndex() const {
  std::lock_guard lock(pages_->mutex);
  if (!pages_->index) {
    // Built in one go: inserting the pages one by one copied a path of
    // every map per page, most of a save's time in a notebook of thousands.
    std::vector<PageIndex::Placed> placed;
    const auto& entries = archive()->entries();
    placed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const QString& name = entries[i].name;
      if (state().removed().contains(name) || state().moved().contains(name) || archive()->indexOf(name) != i) continue;
      if (auto stem = stemOfPath(name)) placed.emplace_back(std::move(*stem), i);
    }
    for (const auto& [path, source] : state().moved())
      if (auto stem = stemOfPath(path)) placed.emplace_back(std::move(*stem), placeOf(path));
    for (const auto& [path, bytes] : state().added()) {
      if (archive()->indexOf(path)) continue;
      if (auto stem = stemOfPath(path)) placed.emplace_back(std::move(*stem), placeOf(path));
    }
    pages_->index = PageIndex().updated({}, placed);
  }
  return *pages_->index;
}

NoteData NoteData::setAsset(const QString& path, QByteArray bytes) const {
  checkEntryPath(path);
  NoteData next(archive(), state().withAsset(path, std::move(bytes)), parent_, cacheOf(std::nullopt));
  const auto stem = stemOfPath(path);
  bool known = false;
  {
    std::lock_guard lock(pages_->mutex);
    known = pages_->index.has_value();
  }
  if (!stem) {
    if (known) next.pages_->index = pageIndex();
  } else if (known) {
    // A moved page written over is an added one now, with the place of one.
    const std::uint64_t place = next.placeOf(path);
    if (!hasEntry(path))
      next.pages_->index = pageIndex().inserted(*stem, place);
    else if (placeOf(path) != place)
      next.pages_->index = pageIndex().erased(*stem, placeOf(path)).inserted(*stem, place);
    else
      next.pages_->index = pageIndex();
  }
  return next;
}

NoteData NoteData::movedTo(ArchiveState state, const std::vector<std::pair<QString, std::uint64_t>>& gone,
                           const std::vector<QString>& stems) const {
  NoteData next(archive(), std::move(state), parent_, cacheOf(std::nullopt));
  std::vector<PageIndex::Placed> added;
  added.reserve(stems.size());
  for (const QString& stem : stems) added.emplace_back(stem, next.placeOf(notePaths::pageEntry(stem)));
  next.pages_->index = pageIndex().updated(gone, added);
  return next;
}

NoteData NoteData::removeAsset(const QString& path) const { return removeAssets(QStringList{path}); }

NoteData NoteData::removeAssets(const QStringList& paths) const {
  NoteData next(archive(), state().withoutAssets(paths), parent_, cacheOf(std::nullopt));
  bool known = false;
  {
    std::lock_guard lock(pages_->mutex);
    known = pages_->index.has_value();
  }
  if (known) {
    PageIndex index = pageIndex();
    for (const QString& path : paths)
      if (const auto stem = stemOfPath(path); stem && hasEntry(path)) index = index.erased(*stem, placeOf(path));
    next.pages_->index = std::move(index);
  }
  return next;
}

}  // namespace quillet
