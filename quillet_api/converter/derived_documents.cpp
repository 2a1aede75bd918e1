/*
 * Derives new documents and templates from an existing one by exporting its archive, loading that
 * as a separate document and replacing the metadata. The source is only read, and each setter's
 * result is carried on to the next step.
 */
#include <quillet_api/converter/derived_documents.h>

#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>

namespace quillet {

namespace {

// The merged entries, decrypted, in a document of their own.
NoteData merged(const NoteData& document) { return NoteData(document.exportArchive()); }

}  // namespace

NoteData createDocument(const NoteData& source, const QString& name, const std::optional<QDateTime>& createdAt) {
  const QDateTime time = createdAt.value_or(QDateTime::currentDateTimeUtc());
  const auto old = source.getMetadata();
  // No fileName is given here, so it keeps its default instead of taking the source's.
  return merged(source).setMetadata(FileMetadata({
      .fileVersion = FileMetadata::kCurrentFileVersion,
      .type = NoteFileType::document,
      .createdAt = time,
      .updatedAt = time,
      .name = name,
      .description = old ? old->description() : QString(),
      .directory = old ? old->directory() : QString(),
  }));
}

NoteData createTemplate(const NoteData& source, const QString& directory, const QString& fileName, const QString& name,
                        const std::optional<QString>& description, const std::optional<QByteArray>& thumbnail) {
  // Read once, so that createdAt and updatedAt are equal.
  const QDateTime now = QDateTime::currentDateTime();
  const auto old = source.getMetadata();
  // A description that is given but empty stays empty; only a missing one falls back to the
  // source's.
  NoteData result = merged(source).setMetadata(FileMetadata({
      .fileVersion = FileMetadata::kCurrentFileVersion,
      .type = NoteFileType::template_,
      .createdAt = now,
      .updatedAt = now,
      .name = name,
      .description = description.value_or(old ? old->description() : QString()),
      .directory = directory,
      .fileName = fileName,
  }));
  if (thumbnail) result = result.setThumbnail(*thumbnail);
  // Exported once more, so that the new metadata and thumbnail are part of the merged archive too.
  return merged(result);
}

}  // namespace quillet
