#pragma once

#include <quillet_api/models/document/load_errors.h>
#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quillet {

class ArchiveSource;
class ZipArchive;

// Opens stored bytes, a ZIP archive or the JSON text form, and lifts the
// document to the current file version: the rewritten entries and the stamped
// metadata (file version and load time) are in the result's overlay. A
// document without readable metadata, or of a newer version, is left as it
// is. Throws WrongPasswordError for a missing or wrong password,
// ArchiveFormatError for bytes of neither form, for an entry that a
// migration must decode but cannot, for a number that overflows on the way
// and PackDepthError for packs nested more than 32 levels deep,
// LoadBudgetError when the load needs more memory than it may use (its
// budget: load_limits.h), other ArchiveErrors of the ZIP reader and the
// JsonReadErrors of the text form reader.
NoteData noteDataMigrator(const QByteArray& bytes, const std::optional<QString>& password = std::nullopt);
// The same for bytes where they lie: a ZIP archive is read on demand.
NoteData noteDataMigrator(std::shared_ptr<const ArchiveSource> source,
                          const std::optional<QString>& password = std::nullopt);
// The same for an archive already read; the password goes into the overlay.
NoteData archiveNoteDataMigrator(std::shared_ptr<const ZipArchive> archive,
                                 const std::optional<QString>& password = std::nullopt);

}  // namespace quillet
