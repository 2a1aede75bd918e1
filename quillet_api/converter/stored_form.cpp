#include <quillet_api/converter/stored_form.h>

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/text_form.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/archive/zip_archive.h>

#include <record_kit/core/errors.h>
#include <tov_file_system_api/archive/entry_name.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_value.h>

namespace quillet {

namespace {

// The copy the parser reads, the entries made from the tree's members (their
// texts, the bytes of base64 members) and the archive written of them, each
// at most about as large as the text.
constexpr std::uint64_t kConvertedCopies = 4;

}  // namespace

std::shared_ptr<const ZipArchive> openStoredArchive(const QByteArray& bytes, const std::optional<QString>& password) {
  if (bytes.isEmpty() || bytes.front() == 'P') return ZipArchive::open(bytes, password);
  if (!isValidUtf8(bytes)) throw ArchiveFormatError("The bytes are neither a ZIP archive nor UTF-8 text");
  // The text is parsed into a tree, whose members become entries and then
  // an archive: set aside before any of it is made.
  LoadBudget::Hold hold(QStringLiteral("text form of the document"), std::uint64_t(bytes.size()));
  hold.take(std::uint64_t(bytes.size()) * kConvertedCopies + json::Document::parserBytes(std::size_t(bytes.size())) +
            recordBytesBound(bytes));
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

std::shared_ptr<const ZipArchive> openStoredArchive(std::shared_ptr<const ArchiveSource> source,
                                                    const std::optional<QString>& password) {
  if (source->inMemory()) return openStoredArchive(source->whole(), password);
  char first = 0;
  if (source->size() > 0) source->readAt(0, &first, 1);
  if (source->size() == 0 || first == 'P') return ZipArchive::open(std::move(source), password);
  return openStoredArchive(source->whole(), password);
}

}  // namespace quillet
