#include <quillet_api/protocol/pack_document.h>

#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/protocol/archive_text.h>

#include <record_kit/json/json_writer.h>

#include <functional>

namespace quillet {

PackDocument::PackDocument(NoteData document) : document_(std::make_shared<const NoteData>(std::move(document))) {}

std::size_t PackDocument::hash() const { return std::hash<const void*>{}(document_.get()); }

QString PackDocument::toString() const {
  QString name = QStringLiteral("null");
  try {
    if (auto n = document_->name()) name = *n;
  } catch (const std::exception&) {
    // A damaged metadata entry: the name stays unknown.
  }
  return QStringLiteral("NoteData(name: ") + name + u')';
}

void PackDocument::writeJson(JsonWriter& writer) const {
  const QByteArray text = document_->exportAsBytes().toBase64();
  writer.value(std::string_view(text.constData(), std::size_t(text.size())));
}

PackDocument readPackDocument(const json::In& value, std::string_view key) {
  // Through the loader, so a pack of an older file version arrives migrated.
  return PackDocument(noteDataMigrator(readArchiveText(value, key)));
}

}  // namespace quillet
