// Brings text forms written before file version 8 into the shape that the
// text form reader expects: one page "" that holds the old document.

#include <quillet_api/converter/json_value_access.h>
#include <quillet_api/converter/text_form.h>
#include <quillet_api/helpers/data_uri.h>

#include <record_kit/core/errors.h>

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillet {

using namespace jsonAccess;

namespace {

QString str(const char* latin1) { return QString::fromLatin1(latin1); }

// The object passed in stays as it is, so a caller has to use the result.
JsonObject with(const JsonObject& object, const char* key, JsonValue value) {
  return object.inserted(str(key), std::move(value));
}

// None for an absent or null version, which legacyDocumentJsonMigrator takes as a reason to leave
// the data alone.
std::optional<std::int64_t> readVersion(const JsonObject& data) {
  const auto version = member(data, str("fileVersion"));
  if (!version) return std::nullopt;
  if (version->isInteger()) return version->toInteger();
  // A whole number written as "7.0" is still a version.
  const double value = version->toDouble();
  // 1e15 lies below 2^53, so the cast is exact and cannot overflow. 7.5 and NaN fail the
  // comparison with their truncated value, infinity fails the bound, and all three end in the
  // error below.
  if (version->isNumber() && std::trunc(value) == value && std::fabs(value) < 1e15) return std::int64_t(value);
  throwWrongKind(*version, "fileVersion", "an integer");
}

// Maps the objects of the list under key; fn gives none to drop one.
template <class Fn>
JsonObject mapList(const JsonObject& data, const char* key, Fn fn) {
  // An absent or null list returns data unchanged instead of adding an empty one. An item that is
  // no object throws, and the items kept stay in order.
  const auto list = arrayMember(data, str(key));
  if (!list) return data;
  std::vector<JsonValue> items;
  for (const JsonValue& item : *list)
    if (auto mapped = fn(asObject(item, key))) items.emplace_back(std::move(*mapped));
  return with(data, key, JsonArray(std::move(items)));
}

QByteArray byteList(const JsonValue& value, const char* key) {
  if (!value.isArray()) throwWrongKind(value, key, "an array");
  QByteArray bytes;
  for (const JsonValue& item : value.toArray()) {
    if (!item.isInteger()) throwWrongKind(item, key, "an integer");
    // The mask keeps the low eight bits, so signed and unsigned byte lists give the same bytes:
    // -119 and 137 both become 0x89.
    bytes.append(char(item.toInteger() & 0xFF));
  }
  return bytes;
}

// Milliseconds since the epoch of an ISO 8601 date-time (local time without
// an offset); digits past the milliseconds are cut, which rounds down.
std::int64_t isoMilliseconds(const QString& text, const char* key) {
  // Touches only fractions longer than three digits: "10:00:00.123987Z" becomes "10:00:00.123Z",
  // while ".12" does not match and stays.
  static const QRegularExpression beyondMilliseconds(QStringLiteral("(\\.\\d{3})\\d+"));
  QString trimmed = text;
  trimmed.replace(beyondMilliseconds, QStringLiteral("\\1"));
  const QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
  if (!time.isValid()) throw JsonFormatError("The text for \"" + std::string(key) + "\" is not an ISO 8601 date-time");
  return time.toMSecsSinceEpoch();
}

// Below 4: palettes were lists of colours by name.
JsonObject paletteLists(const JsonObject& data) {
  // {"warm": [1, 2]} becomes [{"colors": [1, 2], "name": "warm"}]. Without old palettes the key
  // still gets an empty list. The colours are only checked, then passed on as the list they came
  // in.
  std::vector<JsonValue> palettes;
  if (const auto old = objectMember(data, str("palettes"))) {
    for (const auto& [name, colors] : *old) {
      if (!colors.isArray()) throwWrongKind(colors, "palettes", "an array");
      for (const JsonValue& color : colors.toArray())
        if (!color.isInteger()) throwWrongKind(color, "palettes", "an integer");
      palettes.emplace_back(JsonObject{{str("colors"), colors}, {str("name"), name}});
    }
  }
  return with(data, "palettes", JsonArray(std::move(palettes)));
}

// Below 5: renamed kinds, no image painters, boxed backgrounds.
JsonObject renamedKinds(JsonObject data) {
  data = mapList(data, "painters", [](JsonObject painter) -> std::optional<JsonValue> {
    if (text(painter, str("type")) == u"path-eraser") painter = with(painter, "type", str("pathEraser"));
    if (text(painter, str("type")) == u"image") return std::nullopt;
    return painter;
  });
  data = mapList(data, "content", [](JsonObject element) -> std::optional<JsonValue> {
    if (text(element, str("type")) == u"paint") element = with(element, "type", str("pen"));
    return element;
  });
  // A missing background becomes {"type": "box"} and an existing one has its type replaced. After
  // this step the background therefore has a type, so the "empty" background in handPainters can
  // only come up for data that starts at version 5.
  const JsonObject background = objectMember(data, str("background")).value_or(JsonObject());
  return with(data, "background", with(background, "type", str("box")));
}

// Below 6: the hand, undo and redo tools join the painters.
JsonObject handPainters(JsonObject data) {
  JsonObject hand{{str("type"), str("hand")}};
  // The members of "handProperty" join the hand painter itself. They go in after the type, so a
  // "type" among them would take the place of "hand".
  if (const auto property = objectMember(data, str("handProperty")))
    for (const auto& [key, value] : *property) hand = hand.inserted(key, value);
  // The three new painters come first and the existing ones follow in their old order.
  std::vector<JsonValue> painters{hand, JsonObject{{str("type"), str("undo")}}, JsonObject{{str("type"), str("redo")}}};
  for (const JsonValue& item : arrayMember(data, str("painters")).value_or(JsonArray())) {
    JsonObject painter = asObject(item, "painters");
    const QString type = text(painter, str("type"));
    if (type == u"svg" || type == u"image") {
      const JsonValue* constraints = painter.find(str("constraints"));
      // The painter's one scale now serves both axes: a "scale" of 2 gives "scaleX" 2 and "scaleY"
      // 2 in the constraints. Without a scale both are null. Constraints of another type are left
      // alone.
      if (constraints && constraints->isObject() && text(constraints->toObject(), str("type")) == u"scaled") {
        const JsonValue scale = member(painter, str("scale")).value_or(JsonValue());
        painter = with(painter, "constraints", with(with(constraints->toObject(), "scaleX", scale), "scaleY", scale));
      }
    }
    painters.emplace_back(std::move(painter));
  }
  data = with(data, "painters", JsonArray(std::move(painters)));
  const auto background = objectMember(data, str("background"));
  if (!background || !background->contains(str("type")))
    data = with(data, "background", JsonObject{{str("type"), str("empty")}});
  return data;
}

// Below 7: labels become text elements, images carry a source, times are numbers.
JsonObject textLabels(JsonObject data) {
  data = mapList(data, "content", [](JsonObject element) -> std::optional<JsonValue> {
    const QString type = text(element, str("type"));
    if (type == u"eraser") return std::nullopt;
    if (type == u"label") {
      const auto memberOr = [&](const char* key) { return member(element, str(key)).value_or(JsonValue()); };
      // The whole old element becomes the span, so none of its members is lost. Its horizontal
      // alignment goes to the paragraph and its vertical one to the property around it; a missing
      // alignment is written as null.
      const JsonObject paragraph{
          {str("type"), str("defined")}, {str("alignment"), memberOr("horizontalAlignment")}, {str("span"), element}};
      const JsonObject property{{str("type"), str("defined")},
                                {str("paragraph"), paragraph},
                                {str("alignment"), memberOr("verticalAlignment")}};
      // From here on this local hides the function text, so the element's type has to be read
      // before it.
      JsonObject text{{str("type"), str("text")}, {str("property"), property}};
      // Where the label stood and which element it was survive the change.
      for (const char* key : {"position", "id"})
        if (const auto value = member(element, str(key))) text = with(text, key, *value);
      return text;
    }
    if (type == u"image") {
      // An image without "pixels" passes through unchanged; with them, "source" is added and
      // "pixels" stays beside it.
      if (const auto pixels = member(element, str("pixels")))
        element = with(element, "source", makeBase64DataUri(byteList(*pixels, "pixels"), QStringLiteral("image/png")));
    }
    return element;
  });
  for (const char* key : {"createdAt", "updatedAt"}) {
    const JsonValue* time = data.find(str(key));
    // Only text is converted, so a time that is already a number keeps its value.
    if (time && time->isString()) data = with(data, key, isoMilliseconds(time->toQString(), key));
  }
  return data;
}

// Below 8: SVG sources as data URIs, stamps with a component, one page.
JsonObject singlePage(JsonObject data) {
  data = mapList(data, "content", [](JsonObject element) -> std::optional<JsonValue> {
    if (text(element, str("type")) == u"svg") {
      if (const auto source = member(element, str("source")))
        element = with(
            element, "source",
            makePercentDataUri(asString(*source, "source").toUtf8(), QStringLiteral("image/svg+xml;charset=utf-8")));
    }
    return element;
  });
  data = mapList(data, "painters", [](JsonObject painter) -> std::optional<JsonValue> {
    // A component already there is replaced by null, which present and member report as absent.
    if (text(painter, str("type")) == u"stamp") painter = with(painter, "component", JsonValue());
    return painter;
  });
  // A document is its own page; an object without a "document" member too,
  // rather than a page of null.
  JsonValue page = data;
  if (text(data, str("type")) != u"document") {
    if (const auto document = member(data, str("document"))) page = *document;
  }
  // page was copied before "pages" goes in, so a document that is its own page does not contain
  // the list it sits in. {"type": "document", "content": []} keeps both members at the top and has
  // them again under "pages" and "".
  return with(data, "pages", JsonObject{{QString(), page}});
}

// Each step expects the shape the one before it leaves, so the order is fixed: data at version 5
// runs handPainters, textLabels and singlePage. singlePage has to be last, because the others read
// "painters" and "content" at the top level and would not look inside a page. A missing or
// negative version skips all steps.
JsonObject legacyDocumentJsonMigrator(JsonObject data, std::optional<std::int64_t> version) {
  if (!version || *version < 0) return data;
  if (*version < 4) data = paletteLists(data);
  if (*version < 5) data = renamedKinds(data);
  if (*version < 6) data = handPainters(data);
  if (*version < 7) data = textLabels(data);
  if (*version < 8) data = singlePage(data);
  return data;
}

JsonObject legacyTemplateJsonMigrator(JsonObject data, std::optional<std::int64_t> version) {
  if (version && *version < 8) {
    // The steps work on the inner document, so it takes the template's place and the template's
    // other members are dropped. The version is still the one read from the template. A template
    // without a document goes through the steps itself.
    if (const auto document = objectMember(data, str("document"))) data = *document;
  }
  return legacyDocumentJsonMigrator(std::move(data), version);
}

}  // namespace

JsonObject legacyNoteDataJsonMigrator(const JsonObject& data) {
  const auto version = readVersion(data);
  QString type;
  // A missing or null type leaves the text empty, and the data is then migrated as a document; a
  // type that is no string throws.
  if (const auto value = member(data, str("type"))) type = asString(*value, "type");
  if (type == u"template") return legacyTemplateJsonMigrator(data, version);
  // Packs kept their shape through every version.
  if (type == u"pack") return data;
  return legacyDocumentJsonMigrator(data, version);
}

}  // namespace quillet
