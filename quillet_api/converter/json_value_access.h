#pragma once

// Checked access to decoded JSON values, for the readers that work on a
// JsonObject rather than on a parsed document. Wrong kinds throw
// JsonTypeError naming the key.

#include <record_kit/json/json_value.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace quillet::jsonAccess {

[[noreturn]] void throwWrongKind(const JsonValue& value, std::string_view key, const char* expected);

// The value under key; none when absent or null.
const JsonValue* present(const JsonObject& object, const QString& key);
// The text under key, empty when it is no string.
QString text(const JsonObject& object, const QString& key);
// The member; none when it is absent or null.
std::optional<JsonValue> member(const JsonObject& object, const QString& key);
// The member as an object; none when absent or null, JsonTypeError for another kind.
std::optional<JsonObject> objectMember(const JsonObject& object, const QString& key);
// The member as a list; none when absent or null, JsonTypeError for another kind.
std::optional<JsonArray> arrayMember(const JsonObject& object, const QString& key);

const JsonObject& asObject(const JsonValue& value, std::string_view key);
const QString& asString(const JsonValue& value, std::string_view key);
// Standard base64 text; JsonFormatError when it is not.
QByteArray base64Bytes(const JsonValue& value, std::string_view key);

// The value of a record as a JsonValue, through its compact JSON.
template <class T>
JsonValue recordValue(const T& record) {
  return JsonValue::parse(record.toJsonText());
}

}  // namespace quillet::jsonAccess
