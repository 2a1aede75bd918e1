/*
 * Writes a document as base64 text or as a stored file, and reads one back from such text or from
 * a pack entry inside another document. Both readers pass the bytes to noteDataMigrator, but
 * noteDataFromJson lets its errors out while getBundledPack turns them into none.
 */
#include <quillet_api/helpers/note_transfer.h>

#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/converter/text_form.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>

#include <record_kit/core/errors.h>

#include <exception>

namespace quillet {

QString toJson(const NoteData& document) { return QString::fromLatin1(document.exportAsBytes().toBase64()); }

NoteData noteDataFromJson(const QString& text) {
  auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // toLatin1 turns characters beyond Latin-1 into "?", which the decoder refuses.
  if (!bytes) throw JsonFormatError("The document text is not base64");
  return noteDataMigrator(*bytes);
}

NoteFile toFile(const NoteData& document, bool isTextBased) {
  return NoteFile(isTextBased ? exportAsTextBytes(document) : document.exportAsBytes());
}

std::optional<NoteData> getBundledPack(const NoteData& document, const QString& name) {
  try {
    // This read is inside the try too, so an entry that fails to load also counts as absent.
    const auto bytes = document.getAsset(QStringLiteral("QLET/packs/") + name + QStringLiteral(".qlet"));
    if (!bytes) return std::nullopt;
    return noteDataMigrator(*bytes);
  } catch (const std::exception&) {
    // A pack that cannot be opened counts as an absent one.
    return std::nullopt;
  }
}

}  // namespace quillet
