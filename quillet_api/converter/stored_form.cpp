#include <quillet_api/converter/stored_form.h>

#include <quillet_api/converter/text_form.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/archive/zip_archive.h>

#include <record_kit/core/errors.h>
#include <tov_file_system_api/archive/entry_name.h>
#include <record_kit/json/json_value.h>

namespace quillet {

std::shared_ptr<const ZipArchive> openStoredArchive(const QByteArray& bytes, const std::optional<QString>& password) {
  if (bytes.isEmpty() || bytes.front() == 'P') return ZipArchive::open(bytes, password);
  if (!isValidUtf8(bytes)) throw ArchiveFormatError("The bytes are neither a ZIP archive nor UTF-8 text");
  JsonValue text;
  try {
    text = JsonValue::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  } catch (const JsonReadError&) {
    throw ArchiveFormatError("The bytes are neither a ZIP archive nor JSON text");
  }
  if (!text.isObject()) throw ArchiveFormatError("The text form of a document must be a JSON object");
  try {
    return convertTextDataToArchive(text.toObject());
  } catch (const InvalidEntryNameError& error) {
    // A member name that would place an entry outside the archive's folders.
    throw ArchiveFormatError(error.what());
  }
}

}  // namespace quillet
