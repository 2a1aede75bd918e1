#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillet {

class DocumentPage;
class JsonValue;
class NoteData;
class PadElement;

// The bytes an element or background source names: the payload of a data
// URI, or the document's asset at a plain or "file:" path. Other schemes
// (web addresses, Windows drive letters) give none.
std::optional<QByteArray> getDataFromSource(const NoteData& document, const QString& source);
// The same bytes as a base64 data URI of that media type.
std::optional<QString> getUriDataFromSource(const NoteData& document, const QString& source, const QString& mediaType);

// Whether the bytes begin like SVG text (after white space, a byte order
// mark, an XML declaration or comments).
bool looksLikeSvg(const QByteArray& bytes);
// The media type of picture or PDF bytes told by their first bytes, never by
// a name: "image/svg+xml", "application/pdf", or the raster type ("image/png"
// for bytes it does not know).
QString mediaTypeOfBytes(const QByteArray& bytes);

// The element's JSON with the bytes of every source it names (an image, SVG
// or PDF element's, and those of image and SVG paints) inlined as data URIs
// of their real type, so that it stands on its own outside the document.
JsonValue elementDataJson(const PadElement& element, const NoteData& document);
// The page's JSON with one more key, "content": the data JSON of every
// element of every layer, layer by layer.
JsonValue pageDataJson(const DocumentPage& page, const NoteData& document);

}  // namespace quillet
