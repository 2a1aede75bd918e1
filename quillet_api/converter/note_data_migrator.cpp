#include <quillet_api/converter/note_data_migrator.h>

#include <quillet_api/models/document/zip_archive.h>

namespace quillet {

// Placeholder until migrations exist: opens the archive as it is.
NoteData noteDataMigrator(const QByteArray& bytes, const std::optional<QString>& password) {
  return NoteData::fromArchiveBytes(bytes, password);
}

NoteData archiveNoteDataMigrator(std::shared_ptr<const ZipArchive> archive, const std::optional<QString>& password) {
  ArchiveState state;
  if (password) state = state.withPassword(Secret(*password));
  return NoteData(std::move(archive), std::move(state));
}

}  // namespace quillet
