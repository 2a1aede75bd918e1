#include <quillet_api/models/state/persisted_document_state.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>

#include <QStringDecoder>

namespace quillet {

PersistedDocumentState PersistedDocumentState::touch(std::optional<QString> pathKey) const {
  return modified([&](auto& f) {
    f.pathKey = std::move(pathKey);
    f.updatedAt = QDateTime::currentDateTimeUtc();
  });
}

QByteArray encodePersistedDocumentState(const PersistedDocumentState& state) {
  const std::string text = state.toJsonText();
  return QByteArray(text.data(), qsizetype(text.size()));
}

PersistedDocumentState decodePersistedDocumentState(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) throw JsonFormatError("Persisted document state is not UTF-8");
  json::Document document = [&] {
    try {
      return json::Document::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const JsonSyntaxError& error) {
      throw JsonFormatError(error.what());
    }
  }();
  if (!document.root().isObject()) throw JsonFormatError("Invalid persisted document state");
  return PersistedDocumentState::fromJson(document.root());
}

}  // namespace quillet
