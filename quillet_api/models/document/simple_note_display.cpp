/*
 * Opens stored bytes as a preview, with fromData wrapping its bytes as a source and passing them
 * to fromSource.
 */
#include <quillet_api/models/document/simple_note_display.h>

#include <quillet_api/converter/stored_form.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/archive/zip_archive.h>

namespace quillet {

SimpleNoteDisplay::SimpleNoteDisplay(std::shared_ptr<const ZipArchive> archive, ArchiveState state)
    : NoteDisplay(std::move(archive), std::move(state)) {}

SimpleNoteDisplay SimpleNoteDisplay::fromData(const QByteArray& bytes, const std::optional<QString>& password) {
  return fromSource(archiveSourceOfBytes(bytes), password);
}

SimpleNoteDisplay SimpleNoteDisplay::fromSource(std::shared_ptr<const ArchiveSource> source,
                                                const std::optional<QString>& password) {
  ArchiveState state;
  // The password is needed twice: here in the state that goes with the archive, and below for
  // opening it.
  if (password) state = state.withPassword(Secret(*password));
  return SimpleNoteDisplay(openStoredArchive(std::move(source), password), std::move(state));
}

SimpleNoteDisplay SimpleNoteDisplay::updateState(ArchiveState state) const {
  // The archive is shared, but the constructor starts an empty cache, so metadata and thumbnail
  // are read anew under the new state.
  return SimpleNoteDisplay(archive(), std::move(state));
}

}  // namespace quillet
