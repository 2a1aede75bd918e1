/*
 * Converts persisted document state to JSON bytes and back, and makes a copy with a new path key
 * and update time. Decoding checks the encoding, counts the memory needed against a load budget,
 * parses, and requires an object at the root before it builds the state.
 */
#include <quillet_api/models/state/persisted_document_state.h>

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/models/document/entry_json.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>

namespace quillet {

PersistedDocumentState PersistedDocumentState::touch(std::optional<QString> pathKey) const {
  return modified([&](auto& f) {
    // The key is replaced even when the argument is empty, which clears the old one.
    f.pathKey = std::move(pathKey);
    f.updatedAt = QDateTime::currentDateTimeUtc();
  });
}

QByteArray encodePersistedDocumentState(const PersistedDocumentState& state) {
  const std::string text = state.toJsonText();
  return QByteArray(text.data(), qsizetype(text.size()));
}

PersistedDocumentState decodePersistedDocumentState(const QByteArray& bytes) {
  if (!isValidUtf8(bytes)) throw JsonFormatError("Persisted document state is not UTF-8");
  // Within a read's budget, as the document's own entries are read.
  LoadBudget::Hold hold(QStringLiteral("view state of the document"), std::uint64_t(bytes.size()));
  // Counted before parsing starts; the parser's own memory is added through the callback below.
  hold.take(recordBytesBound(bytes));
  json::Document document = [&] {
    try {
      return parseEntry(bytes, [&](std::size_t parser) { hold.take(parser); });
    } catch (const JsonSyntaxError& error) {
      // Syntax errors are rethrown as the type used for bad encoding and a wrong root, so callers
      // can handle these alike.
      throw JsonFormatError(error.what());
    }
  }();
  if (!document.root().isObject()) throw JsonFormatError("Invalid persisted document state");
  return PersistedDocumentState::fromJson(document.root());
}

}  // namespace quillet
