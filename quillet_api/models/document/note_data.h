#pragma once

#include <quillet_api/models/document/note_display.h>

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

class ArchiveSource;
class DocumentInfo;
class DocumentPage;
class FileMetadata;
class PageIndex;
struct PageStem;

// A page of a document by its name and the stem of its entry.
struct PageName {
  QString name;
  QString stem;
  bool operator==(const PageName&) const = default;
};

// A document, template or pack: an immutable view of its archive with typed
// access to its entries. Every change returns a new value that shares the
// archive; only the overlay of changed entries is new. Copies are cheap and
// may be handed to other threads.
class NoteData : public NoteDisplay, public ArchiveEditing<NoteData> {
 public:
  // Called with (old stem, new stem) for every page whose stem an operation changes.
  using RenameCallback = std::function<void(const QString& oldStem, const QString& newStem)>;

  // An empty archive with an empty overlay and no parent.
  NoteData();
  NoteData(std::shared_ptr<const ZipArchive> archive, ArchiveState state = {},
           std::shared_ptr<const NoteData> parent = nullptr);

  // The archive of ZIP bytes (empty bytes: an empty archive), with an overlay
  // that holds the password. Throws ArchiveError, WrongPasswordError among them.
  static NoteData fromArchiveBytes(QByteArray bytes, std::optional<QString> password = std::nullopt);
  // The archive of a ZIP file read where it lies: its directory now, each
  // entry when it is read, and a save copies the unchanged entries from the
  // file. Throws ArchiveError as above, also when the file cannot be read.
  static NoteData fromArchiveFile(const QString& path, std::optional<QString> password = std::nullopt);
  static NoteData fromArchiveSource(std::shared_ptr<const ArchiveSource> source,
                                    std::optional<QString> password = std::nullopt);

  // A document over the same archive with the same parent and this overlay.
  NoteData updateState(ArchiveState state) const;

  // As for every archive value; these also keep the page index up to date.
  // Throws InvalidEntryNameError for a path outside the archive's folders.
  NoteData setAsset(const QString& path, QByteArray bytes) const;
  NoteData removeAsset(const QString& path) const;
  // Paths that do not exist are accepted.
  NoteData removeAssets(const QStringList& paths) const;
  // The document whose pack items, fonts and textures this one inherits.
  const NoteData* parentDocument() const { return parent_.get(); }

  NoteData setMetadata(const FileMetadata& metadata) const;
  // The metadata with only its name replaced; unchanged for none or when the
  // document has no readable metadata.
  NoteData setName(const std::optional<QString>& name) const;
  // "QLET/info.json"; none when absent or not a readable record. Throws
  // JsonFormatError when its bytes are not UTF-8, and LoadBudgetError as
  // getPage does.
  std::optional<DocumentInfo> getInfo() const;
  NoteData setInfo(const DocumentInfo& info) const;
  NoteData setThumbnail(QByteArray png) const;

  // --- pages: the entries "QLET/pages/<n>.<name>.json", ordered by <n> ---

  // The page names in page order; with stems, their stems.
  QStringList getPages(bool stems = false) const;
  std::vector<PageName> getPagesWithNames() const;
  static QString getPageNameFromRealName(const QString& stem);
  // Pages are found by stem, else by the first page of that name; a text that
  // is neither is taken as a stem.
  std::optional<QByteArray> getRawPage(const QString& stemOrName) const;
  // None when the entry is missing or not a readable page. Throws
  // LoadBudgetError, naming the entry, when reading it would take more memory
  // than the read may use (converter/load_limits.h), before it is read, and
  // ArchiveError when the archive cannot produce it.
  std::optional<DocumentPage> getPage(const QString& stemOrName = QString()) const;
  std::optional<DocumentPage> getFirstPage() const;
  // The index of the page with exactly that stem.
  std::optional<std::int64_t> getPageIndex(const QString& stem) const;

  // Adds the page under a free name: an empty name becomes "1", "2", ...; a
  // taken one gets " <k>" with k from 1 (from 2 without addNumber). With an
  // index the pages from there on move up one. Returns the new stem.
  // Names with "/" or "\" throw InvalidEntryNameError.
  std::pair<NoteData, QString> addPage(const DocumentPage& page, const QString& name, bool addNumber = true,
                                       std::optional<std::int64_t> index = std::nullopt) const;
  // Writes over the page of that stem or name in place; a new page goes to
  // index (the pages from there on move up one) or to the end.
  std::pair<NoteData, QString> setPage(const DocumentPage& page, const QString& name = QString(),
                                       std::optional<std::int64_t> index = std::nullopt,
                                       const RenameCallback& onRename = {}) const;
  std::pair<NoteData, QString> setRawPage(QByteArray json, const QString& name,
                                          std::optional<std::int64_t> index = std::nullopt,
                                          const RenameCallback& onRename = {}) const;
  // Gives the page a free name (" 2", " 3", ... when another page has it);
  // it keeps its index. Unchanged when the page cannot be found or read.
  std::pair<NoteData, QString> renamePage(const QString& stemOrName, const QString& newName) const;
  // Moves the page to index (none: the end); the pages from there on move up.
  NoteData reorderPage(const QString& stemOrName, std::optional<std::int64_t> index,
                       const RenameCallback& onRename = {}) const;
  // Removes the page with exactly that stem; nothing is renumbered.
  NoteData removePage(const QString& stem) const;

  // The pages in page order, built on first use and carried through every change.
  const PageIndex& pageIndex() const;

  // Where a value keeps its page index (an implementation detail).
  struct PageCache;

 private:
  NoteData(std::shared_ptr<const ZipArchive> archive, ArchiveState state, std::shared_ptr<const NoteData> parent,
           std::shared_ptr<PageCache> pages);
  // Whether the entry is present, and its place in the listing of entries.
  bool hasEntry(const QString& path) const;
  std::uint64_t placeOf(const QString& path) const;

  std::vector<PageStem> pagesOrder() const;
  std::optional<QString> pageFileName(const QString& stemOrName) const;
  // Writes a new page entry "<index>.<name>" (index: the page count when
  // none), shifting the pages at index and above first.
  std::pair<NoteData, QString> placePage(QByteArray json, const QString& name, std::optional<std::int64_t> index,
                                         const RenameCallback& onRename) const;
  NoteData realignPages(std::int64_t index, const RenameCallback& onRename) const;
  // This document with another overlay whose page index is pages with the
  // entries of stems added to it.
  NoteData movedTo(ArchiveState state, const std::vector<std::pair<QString, std::uint64_t>>& gone,
                   const std::vector<QString>& stems) const;
  QString findUniquePageName(const QString& wanted, const QString& currentStem) const;

  std::shared_ptr<const NoteData> parent_;
  std::shared_ptr<PageCache> pages_;
};

}  // namespace quillet
