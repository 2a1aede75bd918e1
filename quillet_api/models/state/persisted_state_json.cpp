/*
 * Reads and writes the string sets and times of persisted state as JSON. Times are read with the
 * zone given in the text but written in UTC, so a round trip keeps the instant and not the
 * original offset.
 */
#include <quillet_api/models/state/persisted_state_json.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

#include <QSet>
#include <QTimeZone>

#include <vector>

namespace quillet {

List<QString> readStringSet(const json::In& value, std::string_view key) {
  const List<QString> all = json::readList<QString>(value, key, json::readString);
  std::vector<QString> unique;
  QSet<QString> seen;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The first occurrence keeps its place: "b", "a", "b" is read as "b", "a".
    if (seen.contains(all[i])) continue;
    seen.insert(all[i]);
    unique.push_back(all[i]);
  }
  return List<QString>(std::move(unique));
}

QDateTime readIsoDateTime(const json::In& value, std::string_view key) {
  const QString text = json::readString(value, key);
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  // QDateTime::fromString reports failure through an invalid value and does not throw, hence the
  // test.
  if (!parsed.isValid()) {
    throw JsonFormatError("\"" + std::string(key) + "\" is not an ISO 8601 date and time: " + text.toStdString());
  }
  return parsed;
}

// A value of 14:00 at +02:00 is written with the time 12:00:00.000Z. The "Z" is appended by hand
// because the format has no zone field, so the conversion to UTC must come first.
void writeIsoDateTime(JsonWriter& writer, const std::optional<QDateTime>& value) {
  if (!value) {
    writer.null();
    return;
  }
  // QDateTime holds milliseconds only, so microseconds never need writing.
  writer.value(value->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z');
}

}  // namespace quillet
