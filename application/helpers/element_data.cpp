/*
 * Resolves the sources that elements and paints name to bytes, tells a media type from such bytes,
 * and uses both to build JSON that carries its own pictures. An element is serialised, parsed back
 * into a tree and walked, and each matching source in it is replaced by a data URI. A page repeats
 * this for the elements of its layers. A source that cannot be resolved gives an empty optional
 * instead of an exception, so one missing asset does not stop the rest.
 */
#include <application/helpers/element_data.h>

#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/helpers/image_type.h>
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
    // path() returns the decoded path, so "a%20b.png" looks up "a b.png", and a "file:" source has
    // lost its scheme here. An exception from the lookup counts as no bytes.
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

bool looksLikeSvg(const QByteArray& bytes) {
  // Only the first 4096 bytes are examined, so a prolog that does not close within them makes the
  // answer false.
  QByteArray head = bytes.left(4096);
  if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3);
  // Declarations, comments and a document type may come before the root.
  for (;;) {
    head = head.trimmed();
    if (head.startsWith("<?") || head.startsWith("<!DOCTYPE") || head.startsWith("<!doctype")) {
      qsizetype end = head.indexOf('>');
      // A document type with an internal subset ends at "]>".
      const qsizetype subset = head.indexOf('[');
      // With an internal subset the first ">" may end a declaration inside the brackets. The
      // search then restarts at "[", and the increment moves end from the "]" to the ">" behind
      // it, where the cut below expects it.
      if (!head.startsWith("<?") && subset >= 0 && subset < end) {
        end = head.indexOf("]>", subset);
        if (end >= 0) ++end;
      }
      if (end < 0) return false;
      head = head.mid(end + 1);
    } else if (head.startsWith("<!--")) {
      const qsizetype end = head.indexOf("-->");
      if (end < 0) return false;
      head = head.mid(end + 3);
    } else {
      break;
    }
  }
  // The root may carry a namespace prefix ("<svg:svg").
  if (!head.startsWith('<')) return false;
  const qsizetype nameEnd = head.indexOf(QByteArrayView(" \t\r\n>/"), 1);
  QByteArray name = head.mid(1, nameEnd < 0 ? -1 : nameEnd - 1);
  // Cutting at each delimiter in turn leaves the text before the earliest one, whatever their
  // order: a name followed by a line break and a space is cut at the space first, then at the line
  // break.
  for (const char c : QByteArrayView(" \t\r\n>/")) {
    const qsizetype at = name.indexOf(c);
    if (at >= 0) name.truncate(at);
  }
  return name == "svg" || name.endsWith(":svg");
}

QString mediaTypeOfBytes(const QByteArray& bytes) {
  // PDF and SVG must be tested before imageExtension, because whatever that returns ends up as an
  // image type below.
  if (isPdf(bytes)) return QStringLiteral("application/pdf");
  if (looksLikeSvg(bytes)) return QStringLiteral("image/svg+xml");
  const QString extension = imageExtension(bytes);
  if (extension == QLatin1String("jpg")) return QStringLiteral("image/jpeg");
  if (extension == QLatin1String("ico")) return QStringLiteral("image/x-icon");
  return QStringLiteral("image/") + extension;
}

namespace {

// Objects that name a picture or a PDF by their "source": the image, SVG and
// PDF elements themselves and image and SVG paints inside any element.
JsonValue inlineSources(const JsonValue& value, const NoteData& document) {
  if (value.isArray()) {
    std::vector<JsonValue> items;
    items.reserve(value.toArray().size());
    bool changed = false;
    for (const JsonValue& item : value.toArray()) {
      items.push_back(item.isArray() || item.isObject() ? inlineSources(item, document) : item);
      // An array whose items all compare equal to the originals is returned as it was and the copy
      // is discarded.
      changed = changed || !(items.back() == item);
    }
    return changed ? JsonValue(JsonArray(std::move(items))) : value;
  }
  if (!value.isObject()) return value;
  std::vector<JsonObject::Entry> entries;
  entries.reserve(value.toObject().size());
  for (const auto& [key, member] : value.toObject())
    entries.emplace_back(key, member.isArray() || member.isObject() ? inlineSources(member, document) : member);
  const JsonObject object(std::move(entries));
  const JsonValue* type = object.find(QStringLiteral("type"));
  const JsonValue* source = object.find(QStringLiteral("source"));
  // The members have been walked by now, so an object without a text type and source still returns
  // with the paints nested in it inlined.
  if (!type || !type->isString() || !source || !source->isString()) return object;
  const QString kind = type->toQString();
  QString fallback;
  if (kind == QLatin1String("image")) fallback = QStringLiteral("image/png");
  if (kind == QLatin1String("svg")) fallback = QStringLiteral("image/svg+xml");
  if (kind == QLatin1String("pdf")) fallback = QStringLiteral("application/pdf");
  if (fallback.isEmpty()) return object;
  const auto bytes = getDataFromSource(document, source->toQString());
  // When no bytes are found the source becomes a data URI with an empty payload, such as
  // "data:image/png;base64,", so the result keeps no path into the document.
  QString uri = QStringLiteral("data:%1;base64,").arg(fallback);
  if (bytes) {
    // SVG elements and paints hold SVG whatever its first bytes look like.
    const QString type = kind == QLatin1String("svg") ? fallback : mediaTypeOfBytes(*bytes);
    uri = makeBase64DataUri(*bytes, type);
  }
  return object.inserted(QStringLiteral("source"), uri);
}

}  // namespace

JsonValue elementDataJson(const PadElement& element, const NoteData& document) {
  return inlineSources(JsonValue::parse(element.toJsonText()), document);
}

JsonValue pageDataJson(const DocumentPage& page, const NoteData& document) {
  std::vector<JsonValue> content;
  for (const DocumentLayer& layer : page.layers())
    for (const PadElement& element : layer.content()) content.push_back(elementDataJson(element, document));
  // The list is flat: layers of 2 and 3 elements give one array of 5, with no mark where the
  // second layer begins.
  return JsonValue::parse(page.toJsonText()).toObject().inserted(QStringLiteral("content"), JsonArray(content));
}

}  // namespace quillet
