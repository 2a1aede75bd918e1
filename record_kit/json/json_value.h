#pragma once

#include <record_kit/json/json_kind.h>

#include <record_kit/core/list.h>
#include <record_kit/core/map.h>

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quillet {

class JsonValue;
using JsonArray = List<JsonValue>;
using JsonObject = Map<JsonValue>;

// An immutable JSON value, for data that the model carries without knowing
// its shape (the `extra` members). Objects keep their key order for writing
// and compare without regard to it; an integer equals the same whole double.
class JsonValue {
 public:
  using Kind = JsonKind;

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool v) : v_(v) {}
  JsonValue(int v) : v_(std::int64_t(v)) {}
  JsonValue(std::int64_t v) : v_(v) {}
  JsonValue(double v) : v_(v) {}
  JsonValue(QString v) : v_(std::move(v)) {}
  JsonValue(const char* utf8) : v_(QString::fromUtf8(utf8)) {}
  JsonValue(JsonArray v) : v_(std::move(v)) {}
  JsonValue(JsonObject v) : v_(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Double; }
  bool isInteger() const { return kind() == Kind::Integer; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }
  // "an object", "a string", ... for error messages, as json::In words them.
  const char* kindName() const { return jsonKindName(kind()); }

  // Accessors of the matching kind; the wrong kind gives the kind's empty value.
  bool toBool() const;
  std::int64_t toInteger() const;
  double toDouble() const;  // any number
  const QString& toQString() const;
  const JsonArray& toArray() const;
  const JsonObject& toObject() const;

  bool operator==(const JsonValue& other) const;
  std::size_t hash() const;
  // The way the model prints values: strings bare, maps as {k: v}.
  QString toString() const;

  // Compact JSON text in the model's number style ("5.0" for whole doubles).
  std::string toJsonText() const;
  // Parses JSON text; throws JsonSyntaxError on malformed input.
  static JsonValue parse(std::string_view text);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, QString, JsonArray, JsonObject> v_;
};

}  // namespace quillet
