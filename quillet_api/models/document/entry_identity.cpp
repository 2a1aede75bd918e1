/*
 * Finds where an entry's bytes live, following the overlay order of ArchiveData::getAsset without
 * reading content, so callers can compare entries cheaply.
 */
#include <quillet_api/models/document/entry_identity.h>

#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_paths.h>
#include <quillet_api/models/document/page_index.h>

namespace quillet {

bool EntryIdentity::operator==(const EntryIdentity& other) const {
  // An overlay identity has a null archive, so comparing one with an archive identity fails here.
  if (archive || other.archive) return archive == other.archive && index == other.index;
  // Buffers are compared by address, not content: equal bytes in two separate buffers count as
  // different.
  return added.constData() == other.added.constData() && added.size() == other.added.size();
}

std::optional<EntryIdentity> entryIdentity(const ArchiveData& archive, const QString& path) {
  const ArchiveState& state = archive.state();
  if (const QByteArray* added = state.added().find(path)) return EntryIdentity{.added = *added};
  const QString* source = state.movedFrom(path);
  if (!source && state.removed().contains(path)) return std::nullopt;
  if (auto index = archive.archive()->indexOf(source ? *source : path))
    return EntryIdentity{.archive = archive.archive(), .index = *index};
  return std::nullopt;
}

std::optional<EntryIdentity> pageEntryIdentity(const NoteData& document, const QString& stemOrName) {
  const PageIndex& pages = document.pageIndex();
  QString stem = stemOrName;
  // A stem wins over a page name; text matching neither is tried as a stem.
  if (!pages.hasStem(stemOrName))
    if (auto named = pages.withName(stemOrName)) stem = named->stem;
  return entryIdentity(document, notePaths::pageEntry(stem));
}

}  // namespace quillet
