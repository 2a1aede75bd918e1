#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillet {

class NoteData;

// The bytes an element or background source names: the payload of a data
// URI, or the document's asset at a plain or "file:" path. Other schemes
// (web addresses, Windows drive letters) give none.
std::optional<QByteArray> getDataFromSource(const NoteData& document, const QString& source);
// The same bytes as a base64 data URI of that media type.
std::optional<QString> getUriDataFromSource(const NoteData& document, const QString& source, const QString& mediaType);

}  // namespace quillet
