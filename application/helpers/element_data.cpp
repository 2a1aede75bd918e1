#include <application/helpers/element_data.h>

#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>
#include <record_kit/json/json_value.h>

#include <QUrl>

namespace quillet {

std::optional<QByteArray> getDataFromSource(const NoteData& document, const QString& source) {
  if (source.isEmpty()) return std::nullopt;
  const QUrl url(source, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme();
  if (!scheme.isEmpty() && scheme != QLatin1String("file")) {
    if (scheme != QLatin1String("data")) return std::nullopt;
    const auto data = parseDataUri(source);
    if (!data) return std::nullopt;
    return data->data;
  }
  try {
    return document.getAsset(url.path());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QString> getUriDataFromSource(const NoteData& document, const QString& source, const QString& mediaType) {
  const auto bytes = getDataFromSource(document, source);
  if (!bytes) return std::nullopt;
  return makeBase64DataUri(*bytes, mediaType);
}

JsonValue elementDataJson(const PadElement& element, const NoteData& document) {
  JsonValue json = JsonValue::parse(element.toJsonText());
  QString mediaType;
  if (element.as<ImageElement>()) mediaType = QStringLiteral("image/png");
  if (element.as<SvgElement>()) mediaType = QStringLiteral("image/svg+xml");
  const JsonValue* source = json.toObject().find(QStringLiteral("source"));
  if (mediaType.isEmpty() || !source || !source->isString()) return json;
  const QString uri = getUriDataFromSource(document, source->toQString(), mediaType)
                          .value_or(QStringLiteral("data:%1;base64,").arg(mediaType));
  return json.toObject().inserted(QStringLiteral("source"), uri);
}

JsonValue pageDataJson(const DocumentPage& page, const NoteData& document) {
  std::vector<JsonValue> content;
  for (const DocumentLayer& layer : page.layers())
    for (const PadElement& element : layer.content()) content.push_back(elementDataJson(element, document));
  return JsonValue::parse(page.toJsonText()).toObject().inserted(QStringLiteral("content"), JsonArray(content));
}

}  // namespace quillet
