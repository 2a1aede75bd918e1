#pragma once

#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>

#include <optional>

namespace quillet {

// The document's stored metadata and info, or those of a new document when
// it has none (or they cannot be read).
FileMetadata storedOrDefaultMetadata(const NoteData& data);
DocumentInfo storedOrDefaultInfo(const NoteData& data);
// The stored info; none when it is absent or cannot be read (logged).
std::optional<DocumentInfo> storedInfo(const NoteData& data);

}  // namespace quillet
