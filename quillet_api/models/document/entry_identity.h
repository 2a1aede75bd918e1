#pragma once

// What identifies a stored entry's bytes without reading them: two equal
// identities hold the same bytes. An entry of the overlay is known by its
// buffer, an entry of the archive by the archive and its place there; the
// identity keeps either alive, so a freed buffer's address is never taken
// for another's.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

namespace quillet {

class ArchiveData;
class NoteData;
class ZipArchive;

struct EntryIdentity {
  std::shared_ptr<const ZipArchive> archive;
  std::size_t index = 0;
  QByteArray added;

  bool operator==(const EntryIdentity& other) const;
};

// None when the entry is absent; reads nothing.
std::optional<EntryIdentity> entryIdentity(const ArchiveData& archive, const QString& path);
// The identity of a page's stored entry (by stem, else by name, as
// NoteData::getRawPage finds it).
std::optional<EntryIdentity> pageEntryIdentity(const NoteData& document, const QString& stemOrName);

}  // namespace quillet
