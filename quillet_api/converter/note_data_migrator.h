#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quillet {

class ZipArchive;

// Opens stored bytes, a ZIP archive or the JSON text form, and lifts the
// document to the current file version.
NoteData noteDataMigrator(const QByteArray& bytes, const std::optional<QString>& password = std::nullopt);
NoteData archiveNoteDataMigrator(std::shared_ptr<const ZipArchive> archive,
                                 const std::optional<QString>& password = std::nullopt);

}  // namespace quillet
