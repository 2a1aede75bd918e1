#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quillet {

// A "data:" URI (RFC 2397) taken apart.
struct DataUri {
  // Lower-cased; "text/plain" when the URI names none.
  QString mediaType;
  // The "attribute=value" parameters as written, e.g. "charset=utf-8".
  QStringList parameters;
  bool base64 = false;
  QByteArray data;
};

// None when the text is not a data URI or its content does not decode.
std::optional<DataUri> parseDataUri(QStringView text);
// "data:<mediaType>;base64,<standard base64 with padding>".
QString makeBase64DataUri(const QByteArray& bytes, const QString& mediaType);
// "data:<mediaType>,<percent-encoded bytes>"; the media type may carry
// parameters ("image/svg+xml;charset=utf-8").
QString makePercentDataUri(const QByteArray& bytes, const QString& mediaType);

}  // namespace quillet
