/*
 * Reads, compares, hashes and prints JSON values held in a variant whose index is the kind. On the
 * wrong kind the accessors give false, zero or a shared empty value, so comparing, hashing and
 * printing look at kind() first and then go through them. Equality and hash() must change
 * together, since both take a whole double for the integer it equals. JSON text goes out through
 * JsonWriter and comes in through json::Document.
 */
#include <record_kit/json/json_value.h>

#include <record_kit/core/value_ops.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_writer.h>

#include <cmath>
#include <optional>

namespace quillet {

const char* jsonKindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Bool: return "a boolean";
    case JsonKind::Integer: return "an integer";
    case JsonKind::Double: return "a floating number";
    case JsonKind::String: return "a string";
    case JsonKind::Array: return "an array";
    case JsonKind::Object: return "an object";
  }
  return "a value";
}

bool JsonValue::toBool() const {
  auto p = std::get_if<bool>(&v_);
  return p && *p;
}

std::int64_t JsonValue::toInteger() const {
  if (auto p = std::get_if<std::int64_t>(&v_)) return *p;
  return 0;
}

// An integer beyond 2^53 may be rounded here, so operator== calls this on the double of a mixed
// pair and not on the integer.
double JsonValue::toDouble() const {
  if (auto p = std::get_if<double>(&v_)) return *p;
  if (auto p = std::get_if<std::int64_t>(&v_)) return double(*p);
  return 0;
}

// The reference points into this value, or to one static empty string on the wrong kind, so it
// must not be kept longer than the value itself.
const QString& JsonValue::toQString() const {
  static const QString empty;
  auto p = std::get_if<QString>(&v_);
  return p ? *p : empty;
}

const JsonArray& JsonValue::toArray() const {
  static const JsonArray empty;
  auto p = std::get_if<JsonArray>(&v_);
  return p ? *p : empty;
}

const JsonObject& JsonValue::toObject() const {
  static const JsonObject empty;
  auto p = std::get_if<JsonObject>(&v_);
  return p ? *p : empty;
}

namespace {

// The integer a double equals exactly, if any. Integers and doubles compare
// by this, never by rounding the integer to a double: beyond 2^53 that would
// make distinct integers equal to one double, and equality intransitive.
std::optional<std::int64_t> exactInteger(double d) {
  // The range is tested before the cast, which is undefined for a double that does not fit. The
  // upper bound is exclusive because 2^63 is a double but one past the largest int64. NaN fails
  // the first test, as it differs from itself, and the infinities fail the second.
  if (std::trunc(d) != d || !(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
  return std::int64_t(d);
}

}  // namespace

bool JsonValue::operator==(const JsonValue& other) const {
  if (isNumber() && other.isNumber()) {
    if (isInteger() && other.isInteger()) return toInteger() == other.toInteger();
    if (isInteger() || other.isInteger()) {
      const std::int64_t integer = isInteger() ? toInteger() : other.toInteger();
      // With the integer 9007199254740993 and the double 9007199254740992.0, whole is
      // 9007199254740992 and the two differ; rounding the integer to a double would have made them
      // equal.
      const auto whole = exactInteger(isInteger() ? other.toDouble() : toDouble());
      return whole && *whole == integer;
    }
    return equalValues(toDouble(), other.toDouble());
  }
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return toBool() == other.toBool();
    case Kind::String: return toQString() == other.toQString();
    case Kind::Array: return equalValues(toArray(), other.toArray());
    case Kind::Object: return equalValues(toObject(), other.toObject());
    // Numbers have returned above, so no integer or double gets here.
    default: return false;
  }
}

std::size_t JsonValue::hash() const {
  switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Bool: return hashValue(toBool());
    case Kind::Integer: return hashValue(toInteger());
    case Kind::Double: {
      // Whole doubles hash like the integer they equal.
      const double d = toDouble();
      // Needed because 5 == 5.0: equal values must share a hash to be found in a hash table. -0.0
      // becomes the integer 0 on the way.
      if (const auto whole = exactInteger(d)) return hashValue(*whole);
      return hashValue(d);
    }
    case Kind::String: return hashValue(toQString());
    case Kind::Array: return hashValue(toArray());
    case Kind::Object: return hashValue(toObject());
  }
  return 0;
}

// For reading, not for parsing back: the string "null" and a null print the same.
QString JsonValue::toString() const {
  QString out;
  switch (kind()) {
    case Kind::Null: out = QStringLiteral("null"); break;
    case Kind::Bool: appendValue(out, toBool()); break;
    case Kind::Integer: appendValue(out, toInteger()); break;
    case Kind::Double: appendValue(out, toDouble()); break;
    case Kind::String: out = toQString(); break;
    case Kind::Array: appendValue(out, toArray()); break;
    case Kind::Object: appendValue(out, toObject()); break;
  }
  return out;
}

// Throws JsonWriteError when a NaN or an infinity sits anywhere inside the value.
std::string JsonValue::toJsonText() const {
  std::string out;
  JsonWriter writer(out);
  writer.value(*this);
  return out;
}

// The temporary document lives to the end of the full expression, so it is still there while
// toValue() runs.
JsonValue JsonValue::parse(std::string_view text) { return json::Document::parse(text).root().toValue(); }

}  // namespace quillet
