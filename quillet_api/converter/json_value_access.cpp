/*
 * Looks members up in decoded objects and keeps a missing member apart from one of the wrong kind.
 * The optional readers go through present, which folds null into absence, and then check the kind;
 * a mismatch ends in throwWrongKind with the key. text stands apart and makes no kind check of its
 * own.
 */
#include <quillet_api/converter/json_value_access.h>

#include <record_kit/core/errors.h>

#include <string>

namespace quillet::jsonAccess {

void throwWrongKind(const JsonValue& value, std::string_view key, const char* expected) {
  throw JsonTypeError("Expected " + std::string(expected) + " for \"" + std::string(key) + "\", got " +
                      value.kindName());
}

const JsonValue* present(const JsonObject& object, const QString& key) {
  const JsonValue* value = object.find(key);
  return value && !value->isNull() ? value : nullptr;
}

QString text(const JsonObject& object, const QString& key) {
  const JsonValue* value = object.find(key);
  return value ? value->toQString() : QString();
}

std::optional<JsonValue> member(const JsonObject& object, const QString& key) {
  const JsonValue* value = present(object, key);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<JsonObject> objectMember(const JsonObject& object, const QString& key) {
  auto value = member(object, key);
  if (!value) return std::nullopt;
  return asObject(*value, key.toStdString());
}

std::optional<JsonArray> arrayMember(const JsonObject& object, const QString& key) {
  auto value = member(object, key);
  if (!value) return std::nullopt;
  if (!value->isArray()) throwWrongKind(*value, key.toStdString(), "an array");
  return value->toArray();
}

// The result refers into value, so value must outlive it; objectMember copies it into the returned
// optional before its local goes.
const JsonObject& asObject(const JsonValue& value, std::string_view key) {
  if (!value.isObject()) throwWrongKind(value, key, "an object");
  return value.toObject();
}

const QString& asString(const JsonValue& value, std::string_view key) {
  if (!value.isString()) throwWrongKind(value, key, "a string");
  return value.toQString();
}

// Without the abort option Qt skips characters outside the alphabet and returns bytes that were
// never encoded; with it a stray character fails the decode.
QByteArray base64Bytes(const JsonValue& value, std::string_view key) {
  auto decoded =
      QByteArray::fromBase64Encoding(asString(value, key).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw JsonFormatError("The text for \"" + std::string(key) + "\" is not base64");
  return *decoded;
}

}  // namespace quillet::jsonAccess
