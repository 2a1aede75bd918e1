/*
 * Turns bytes, dates, points and untyped maps into calls on JsonWriter, first converting what the
 * writer has no overload for.
 */
#include <record_kit/json/json_write.h>

#include <cmath>

namespace quillet::json {

void write(JsonWriter& w, const QByteArray& v) {
  const QByteArray encoded = v.toBase64();
  // The view only borrows the base64 text, so encoded has to be a named local.
  w.value(std::string_view(encoded.constData(), std::size_t(encoded.size())));
}

void write(JsonWriter& w, const QDateTime& v) { w.value(std::int64_t(v.toMSecsSinceEpoch())); }

void write(JsonWriter& w, const QPointF& v) {
  w.beginObject();
  w.key("x");
  w.value(v.x());
  w.key("y");
  w.value(v.y());
  w.endObject();
}

void write(JsonWriter& w, const JsonObject& v) { w.value(JsonValue(v)); }

}  // namespace quillet::json
