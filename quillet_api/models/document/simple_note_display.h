#pragma once

#include <quillet_api/models/document/note_display.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillet {

class ArchiveSource;

// A read-only view of stored bytes for previews: the stored metadata and
// thumbnail as they are, nothing migrated.
class SimpleNoteDisplay : public NoteDisplay {
 public:
  SimpleNoteDisplay(std::shared_ptr<const ZipArchive> archive, ArchiveState state);

  // The archive of a ZIP file (read with the password) or of the JSON text
  // form, with an overlay that holds the password. Throws the readers' errors.
  static SimpleNoteDisplay fromData(const QByteArray& bytes, const std::optional<QString>& password = std::nullopt);
  // The same for bytes where they lie, a ZIP archive read on demand.
  static SimpleNoteDisplay fromSource(std::shared_ptr<const ArchiveSource> source,
                                      const std::optional<QString>& password = std::nullopt);

  SimpleNoteDisplay updateState(ArchiveState state) const;
};

}  // namespace quillet
