#include <application/helpers/element_data.h>

#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/document/note_data.h>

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

}  // namespace quillet
