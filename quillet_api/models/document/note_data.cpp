/*
 * Opens a document from ZIP bytes, a file or another source, and reads or replaces its metadata,
 * info and thumbnail entries. The byte and file factories both end in fromArchiveSource, which
 * opens the archive and hands the password to the overlay too. Setters leave the object as it was,
 * so the caller must keep the value they return.
 */
#include <quillet_api/models/document/note_data.h>

#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/entry_read.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_paths.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/archive/zip_archive.h>

#include <record_kit/core/errors.h>

namespace quillet {

NoteData::NoteData() : NoteData(nullptr) {}

// The null page cache makes the private constructor start an empty one, filled when the page index
// is first asked for.
NoteData::NoteData(std::shared_ptr<const ZipArchive> archive, ArchiveState state,
                   std::shared_ptr<const NoteData> parent)
    : NoteData(std::move(archive), std::move(state), std::move(parent), nullptr) {}

NoteData NoteData::fromArchiveBytes(QByteArray bytes, std::optional<QString> password) {
  return fromArchiveSource(archiveSourceOfBytes(std::move(bytes)), std::move(password));
}

NoteData NoteData::fromArchiveFile(const QString& path, std::optional<QString> password) {
  return fromArchiveSource(archiveSourceOfFile(path), std::move(password));
}

NoteData NoteData::fromArchiveSource(std::shared_ptr<const ArchiveSource> source, std::optional<QString> password) {
  ArchiveState state;
  // The password is copied into the state first, because the next statement moves it away.
  if (password) state = state.withPassword(Secret(*password));
  return NoteData(ZipArchive::open(std::move(source), std::move(password)), std::move(state));
}

NoteData NoteData::setMetadata(const FileMetadata& metadata) const {
  return setAsset(notePaths::metadata, entryBytes(metadata));
}

NoteData NoteData::setName(const std::optional<QString>& name) const {
  if (!name) return *this;
  const auto metadata = getMetadata();
  if (!metadata) return *this;
  return setMetadata(metadata->withName(*name));
}

std::optional<DocumentInfo> NoteData::getInfo() const {
  EntryRead entry(*this, notePaths::info, "info");
  if (!entry.bytes()) return std::nullopt;
  // Checked outside the try, so bad UTF-8 reaches the caller as an error, while well-encoded bytes
  // that are no readable record give none below.
  if (!isValidUtf8(*entry.bytes())) throw JsonFormatError("The document info is not valid UTF-8");
  try {
    return readEntryRecord<DocumentInfo>(*entry.bytes(), "info", entry.reserve());
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

NoteData NoteData::setInfo(const DocumentInfo& info) const { return setAsset(notePaths::info, entryBytes(info)); }

NoteData NoteData::setThumbnail(QByteArray png) const { return setAsset(notePaths::thumbnail, std::move(png)); }

}  // namespace quillet
