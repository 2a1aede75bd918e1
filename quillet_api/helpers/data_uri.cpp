/*
 * Splits data URIs into media type, parameters and decoded bytes, and builds them in base64 or
 * percent form. Parsing cuts the text at its first comma, reads the part before it and decodes the
 * part after it; a piece that breaks the form ends the parse with none.
 */
#include <quillet_api/helpers/data_uri.h>

namespace quillet {

std::optional<DataUri> parseDataUri(QStringView text) {
  const QStringView trimmed = text.trimmed();
  if (!trimmed.startsWith(u"data:", Qt::CaseInsensitive)) return std::nullopt;
  const qsizetype comma = trimmed.indexOf(u',');
  if (comma < 0) return std::nullopt;
  DataUri uri;
  const QString meta = trimmed.mid(5, comma - 5).toString();
  QStringList parts = meta.split(u';');
  // "base64" counts only as the last of several parts: in "data:;base64,SGk=" the empty first part
  // remains as the type, while "data:base64,x" names a media type "base64".
  if (parts.size() > 1 && parts.last().compare(u"base64", Qt::CaseInsensitive) == 0) {
    uri.base64 = true;
    parts.removeLast();
  }
  const QString type = parts.takeFirst().trimmed().toLower();
  uri.mediaType = type.isEmpty() ? QStringLiteral("text/plain") : type;
  for (const QString& p : parts) {
    if (!p.contains(u'=')) return std::nullopt;
    uri.parameters.append(p);
  }
  // The content is ASCII in a well-formed URI; anything else is refused rather than guessed.
  const QStringView content = trimmed.mid(comma + 1);
  for (const QChar c : content) {
    if (c.unicode() > 0x7E || c.unicode() < 0x20) return std::nullopt;
  }
  // Percent escapes are undone first in both forms, so base64 padding written as "%3D" is "="
  // again when the strict decoder sees it.
  const QByteArray raw = QByteArray::fromPercentEncoding(content.toLatin1());
  if (!uri.base64) {
    uri.data = raw;
    return uri;
  }
  auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  uri.data = std::move(decoded.decoded);
  return uri;
}

QString makeBase64DataUri(const QByteArray& bytes, const QString& mediaType) {
  return QStringLiteral("data:") + mediaType + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

QString makePercentDataUri(const QByteArray& bytes, const QString& mediaType) {
  return QStringLiteral("data:") + mediaType + QLatin1Char(',') + QString::fromLatin1(bytes.toPercentEncoding());
}

}  // namespace quillet
