/*
 * Looks up, reads, adds, renames, moves and deletes the pages of a document value. A change
 * returns a new document and leaves this one as it was, so the caller must go on with the returned
 * value. New pages take one path: addPage picks an unused name, setPage and setRawPage write over
 * a page of that name or hand on to placePage, which makes room through realignPages and stores
 * the entry. A page's position is part of its stem, so shifting pages renames their entries, and
 * stems held from before may no longer fit; onRename reports such changes as old stem, new stem.
 */
#include <quillet_api/models/document/note_data.h>

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/entry_read.h>
#include <quillet_api/models/document/note_paths.h>
#include <quillet_api/models/document/page_index.h>
#include <quillet_api/models/document/page_stem.h>
#include <quillet_api/models/page/document_page.h>

#include <record_kit/core/errors.h>

#include <algorithm>
#include <string>

namespace quillet {

namespace {

QString pagePath(const QString& stem) { return notePaths::pageEntry(stem); }

void checkPageElements(std::size_t elements) {
  // The limit itself is allowed; one element more throws.
  if (elements > kMaxPageElements)
    throw LoadBudgetError("The page holds " + std::to_string(elements) + " elements, more than the " +
                          std::to_string(kMaxPageElements) + " a page may hold");
}

}  // namespace

std::vector<PageStem> NoteData::pagesOrder() const { return pageIndex().pages(); }

QStringList NoteData::getPages(bool stems) const {
  QStringList out;
  for (const auto& page : pagesOrder()) out.push_back(stems ? page.stem : page.name);
  return out;
}

std::vector<PageName> NoteData::getPagesWithNames() const {
  std::vector<PageName> out;
  // pagesOrder returns a list of its own, so moving the strings out of it leaves the index
  // untouched.
  for (auto& page : pagesOrder()) out.push_back({std::move(page.name), std::move(page.stem)});
  return out;
}

QString NoteData::getPageNameFromRealName(const QString& stem) { return PageStem::parse(stem).name; }

// Turns a stem or a shown name into a stem; a stem wins over another page's equal name. Text with
// "/" skips the shortcut, since as a path it would point into a subfolder, where no page lies,
// while as a shown name it may still be found through the index.
std::optional<QString> NoteData::pageFileName(const QString& stemOrName) const {
  // A stem whose entry is there needs no index: a page changed in a document
  // just opened does not list all its pages first.
  if (!stemOrName.contains(u'/') && hasEntry(pagePath(stemOrName))) return stemOrName;
  const PageIndex& index = pageIndex();
  if (index.hasStem(stemOrName)) return stemOrName;
  // Names may repeat; the first page in page order is taken.
  if (auto page = index.withName(stemOrName)) return std::move(page->stem);
  return std::nullopt;
}

std::optional<QByteArray> NoteData::getRawPage(const QString& stemOrName) const {
  return getAsset(pagePath(pageFileName(stemOrName).value_or(stemOrName)));
}

std::optional<DocumentPage> NoteData::getPage(const QString& stemOrName) const {
  std::optional<DocumentPage> page;
  try {
    page = readRecordEntry<DocumentPage>(*this, pagePath(pageFileName(stemOrName).value_or(stemOrName)), "page",
                                         {"layers", "content"}, &checkPageElements);
  } catch (const JsonReadError&) {
    // An entry that cannot be parsed counts as no page, which renamePage and reorderPage rely on
    // to leave such a page alone.
    return std::nullopt;
  }
  // A page read whole (small, or unusual) is counted once read.
  if (page) {
    // The count runs over all layers together and stands outside the try, so its error reaches the
    // caller instead of becoming none.
    std::size_t elements = 0;
    for (const DocumentLayer& layer : page->layers()) elements += layer.content().size();
    checkPageElements(elements);
  }
  return page;
}

std::optional<DocumentPage> NoteData::getFirstPage() const {
  const auto first = pageIndex().first();
  if (!first) return std::nullopt;
  return getPage(first->stem);
}

// Gives the number written in the stem, not the rank: "5.Notes" gives 5 even when it is the first
// page.
std::optional<std::int64_t> NoteData::getPageIndex(const QString& stem) const {
  if (const auto page = pageIndex().withStem(stem)) return page->index;
  return std::nullopt;
}

std::pair<NoteData, QString> NoteData::addPage(const DocumentPage& page, const QString& name, bool addNumber,
                                               std::optional<std::int64_t> index) const {
  // The name is checked as it will be stored, with "/" already written as "%2F", so a folder path
  // in a name is not seen as a separator.
  checkEntryNamePart(PageStem::escapeName(name), "page name");
  const PageIndex& pages = pageIndex();
  // A name that is another page's stem would be taken for that page.
  const auto taken = [&](const QString& candidate) { return pages.hasName(candidate) || pages.hasStem(candidate); };
  QString chosen = name;
  if (name.isEmpty()) {
    for (std::int64_t k = pages.firstFreeNumber();; ++k) {
      chosen = QString::number(k);
      if (!taken(chosen)) break;
    }
  } else if (taken(name)) {
    // With "Notes" taken, the first try is "Notes 1" when addNumber is set and "Notes 2"
    // otherwise; the number rises until neither a name nor a stem matches.
    for (int k = addNumber ? 1 : 2;; ++k) {
      chosen = name + u' ' + QString::number(k);
      if (!taken(chosen)) break;
    }
  }
  // The chosen name matches no page, so setPage adds one here and cannot write over another.
  return setPage(page, chosen, index);
}

std::pair<NoteData, QString> NoteData::setPage(const DocumentPage& page, const QString& name,
                                               std::optional<std::int64_t> index,
                                               const RenameCallback& onRename) const {
  return setRawPage(entryBytes(page), name, index, onRename);
}

std::pair<NoteData, QString> NoteData::setRawPage(QByteArray json, const QString& name,
                                                  std::optional<std::int64_t> index,
                                                  const RenameCallback& onRename) const {
  checkEntryNamePart(PageStem::escapeName(name), "page name");
  // An existing page is written over in place; the index only places new
  // pages (shifting first would leave the old entry behind as a second copy).
  if (auto existing = pageFileName(name)) return {setAsset(pagePath(*existing), std::move(json)), *existing};
  return placePage(std::move(json), name, index, onRename);
}

std::pair<NoteData, QString> NoteData::placePage(QByteArray json, const QString& name,
                                                 std::optional<std::int64_t> index,
                                                 const RenameCallback& onRename) const {
  // Without an index the page count is the number: after pages 0, 1 and 2 the new stem starts with
  // "3." and nothing is shifted.
  const std::int64_t n = index.value_or(std::int64_t(pageIndex().size()));
  const NoteData shifted = index ? realignPages(*index, onRename) : *this;
  const QString stem = PageStem::make(n, name);
  return {shifted.setAsset(pagePath(stem), std::move(json)), stem};
}

// Frees the number index by numbering the pages from there on as index + 1, index + 2 and so on,
// which also closes gaps: with index 2, pages 2 and 5 become 3 and 4.
NoteData NoteData::realignPages(std::int64_t index, const RenameCallback& onRename) const {
  const std::vector<PageStem> moving = pageIndex().pagesFrom(index);
  if (moving.empty()) return *this;
  // The entries are renamed, not read: a page that cannot be read survives
  // too, and its stored data is copied by the next save. All move at once,
  // so a later page's new name never meets an earlier page's old one.
  std::vector<std::pair<QString, QString>> renamed;
  renamed.reserve(moving.size());
  for (std::size_t k = 0; k < moving.size(); ++k) {
    const QString stem = PageStem::renumbered(moving[k].stem, index + 1 + std::int64_t(k));
    // A page that already has its number is left out, so no entry is moved onto itself and
    // onRename is not called for it.
    if (stem != moving[k].stem) renamed.emplace_back(moving[k].stem, stem);
  }
  std::vector<std::pair<QString, QString>> paths;
  std::vector<std::pair<QString, std::uint64_t>> gone;
  std::vector<QString> stems;
  paths.reserve(renamed.size());
  gone.reserve(renamed.size());
  stems.reserve(renamed.size());
  for (const auto& [from, to] : renamed) {
    const QString path = pagePath(from);
    // The place is taken from this document, before the move, because the index finds the old key
    // by number and place.
    gone.emplace_back(from, placeOf(path));
    paths.emplace_back(path, pagePath(to));
    stems.push_back(to);
  }
  NoteData document = movedTo(state().withMovedAssets(paths), gone, stems);
  // Called once the new document is complete, in page order.
  if (onRename)
    for (const auto& [from, to] : renamed) onRename(from, to);
  return document;
}

QString NoteData::findUniquePageName(const QString& wanted, const QString& currentStem) const {
  const PageIndex& pages = pageIndex();
  const QString currentName = PageStem::parse(currentStem).name;
  // The names and stems of the other pages (a page of the same name counts as this one).
  const auto taken = [&](const QString& candidate) {
    // The page's own name and stem do not block it, so renaming a page to its present name adds no
    // number unless that text is another page's stem.
    return (candidate != currentName && pages.hasName(candidate)) ||
           (candidate != currentStem && pages.hasStem(candidate));
  };
  if (!taken(wanted)) return wanted;
  for (int k = 2;; ++k) {
    const QString candidate = wanted + u' ' + QString::number(k);
    if (!taken(candidate)) return candidate;
  }
}

std::pair<NoteData, QString> NoteData::renamePage(const QString& stemOrName, const QString& newName) const {
  checkEntryNamePart(PageStem::escapeName(newName), "page name");
  const auto stem = pageFileName(stemOrName);
  if (!stem) return {*this, stemOrName};
  const auto bytes = getRawPage(*stem);
  // The page is parsed only to see that it can be read; the stored bytes are what is written back.
  if (!bytes || !getPage(*stem)) return {*this, *stem};
  const QString name = findUniquePageName(newName, *stem);
  // The old entry goes first, so the page is not shifted by its own return. With pages 0, 1 and 2,
  // renaming page 1 leaves page 2 at its number.
  return removeAsset(pagePath(*stem)).placePage(*bytes, name, PageStem::parse(*stem).index, {});
}

NoteData NoteData::reorderPage(const QString& stemOrName, std::optional<std::int64_t> index,
                               const RenameCallback& onRename) const {
  const std::int64_t n = index.value_or(std::int64_t(pageIndex().size()));
  const auto stem = pageFileName(stemOrName);
  if (!stem) return *this;
  const PageStem page = PageStem::parse(*stem);
  const auto bytes = getRawPage(*stem);
  if (!bytes || !getPage(*stem) || n == page.index) return *this;
  // Moving page 2 of 0, 1, 2 to 0 takes it out, turns 0 and 1 into 1 and 2, then stores it as 0.
  // placePage realigns again, but finds the numbers already right and reports nothing twice.
  const NoteData shifted = removeAsset(pagePath(*stem)).realignPages(n, onRename);
  auto [document, newStem] = shifted.placePage(*bytes, page.name, n, onRename);
  // The moved page was taken out before the shift, so realignPages did not report it.
  if (onRename && newStem != *stem) onRename(*stem, newStem);
  return document;
}

// Takes a stem only, not a name. Later pages keep their numbers, so a gap may remain.
NoteData NoteData::removePage(const QString& stem) const {
  if (pageIndex().hasStem(stem)) return removeAsset(pagePath(stem));
  return *this;
}

}  // namespace quillet
