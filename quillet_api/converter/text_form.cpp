#include <quillet_api/converter/text_form.h>

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/zip_archive.h>

#include <stdexcept>

namespace quillet {

// Placeholders until the text form exists.
JsonObject convertDocumentToText(const NoteData&) { throw std::logic_error("text form not available yet"); }
std::shared_ptr<const ZipArchive> convertTextDataToArchive(const JsonObject&) {
  throw std::logic_error("text form not available yet");
}
JsonObject legacyNoteDataJsonMigrator(const JsonObject& data) { return data; }
QByteArray exportAsTextBytes(const NoteData&) { throw std::logic_error("text form not available yet"); }

}  // namespace quillet
