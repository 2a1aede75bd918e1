#pragma once

#include <record_kit/core/list.h>

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

namespace quillet {
class JsonWriter;
namespace json {
class In;
}  // namespace json

// An array of strings read as a set: later repeats of a text are dropped.
List<QString> readStringSet(const json::In& value, std::string_view key);
// ISO 8601 text; without a zone designator it is local time. Throws
// JsonFormatError for other text.
QDateTime readIsoDateTime(const json::In& value, std::string_view key);
// UTC with a trailing "Z" and milliseconds; null when absent.
void writeIsoDateTime(JsonWriter& writer, const std::optional<QDateTime>& value);

}  // namespace quillet
