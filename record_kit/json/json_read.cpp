/*
 * Turns values of a parsed JSON document into C++ and Qt types, and throws errors that name the
 * offending key or type. The readers check a value's kind before calling its accessor, because on
 * a mismatch the accessors quietly give false, zero or an empty string instead of failing. Colours
 * go through the integer reader and ids through the string reader, so they share its range or kind
 * checks. No state is kept between calls.
 */
#include <record_kit/json/json_read.h>

#include <record_kit/core/errors.h>
#include <record_kit/core/unique_id.h>

#include <cmath>
#include <string>

namespace quillet::json {

namespace {

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// The range of points in time that dates may name: 100,000,000 days either side of the epoch.
constexpr std::int64_t kMaxMilliseconds = 8'640'000'000'000'000;

}  // namespace

void throwTypeError(const In& value, std::string_view key, const char* expected) {
  throw JsonTypeError("Expected " + std::string(expected) + " for " + quoted(key) + ", got " + value.kindName());
}

void throwMissing(std::string_view key) { throw JsonTypeError("Missing required value for " + quoted(key)); }

void throwNotOneOf(std::string_view name, std::string_view supported) {
  throw JsonArgumentError("`" + std::string(name) + "` is not one of the supported values: " + std::string(supported));
}

void throwNotOneOf(const In& value, std::string_view supported) {
  throwNotOneOf(value.toValue().toJsonText(), supported);
}

// Walks to the end instead of stopping at a match, so the last duplicate wins: {"x":1,"x":2} gives
// 2, where In::find would give 1. Gives nullopt when the key is missing or the value is no object.
std::optional<In> findLast(const In& object, std::string_view key) {
  std::optional<In> found;
  for (ObjectCursor cursor(object); cursor.next();)
    if (cursor.key() == key) found = cursor.value();
  return found;
}

// A missing type and an explicit null are both reported as "null".
void throwInvalidUnionType(const std::optional<In>& type, std::string_view unionName) {
  QString text = QStringLiteral("null");
  if (type && !type->isNull()) text = type->toValue().toString();
  throw JsonUnionError("type", std::string(unionName), "Invalid union type \"" + text.toStdString() + "\"!");
}

void expectObject(const In& value, std::string_view what) {
  if (!value.isObject())
    throw JsonTypeError("Expected an object for " + std::string(what) + ", got " + value.kindName());
}

In requireValue(const std::optional<In>& slot, std::string_view key) {
  if (!present(slot)) throwMissing(key);
  return *slot;
}

// An absent slot passes; only a present value of another kind is refused.
void checkTypeValue(const std::optional<In>& slot) {
  if (present(slot) && !slot->isString()) throwTypeError(*slot, "type", "a string");
}

std::int64_t readInt(const In& value, std::string_view key) {
  if (value.isInteger()) {
    if (auto v = value.int64Value()) return *v;
    throw JsonRangeError("The integer for " + quoted(key) + " is out of range");
  }
  if (!value.isNumber()) throwTypeError(value, key, "a number");
  const double d = std::trunc(value.numberValue());
  // Converting a double outside the 64-bit range is undefined; refuse it.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    throw JsonRangeError("The number for " + quoted(key) + " is out of range");
  return static_cast<std::int64_t>(d);
}

bool readBool(const In& value, std::string_view key) {
  if (!value.isBool()) throwTypeError(value, key, "a boolean");
  return value.boolValue();
}

// The view points into the parsed document, so it must not outlive it.
std::string_view readStringView(const In& value, std::string_view key) {
  if (!value.isString()) throwTypeError(value, key, "a string");
  return value.stringView();
}

QString readString(const In& value, std::string_view key) {
  if (!value.isString()) throwTypeError(value, key, "a string");
  return value.stringValue();
}

QByteArray readBytes(const In& value, std::string_view key) {
  auto text = readStringView(value, key);
  // Borrows the document's characters without copying; it is used only inside this call.
  const QByteArray encoded = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
  auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  // Only the padded form the writer gives back is taken, so bytes read and
  // written again are the same text ("QUJ" or "QUJ=" would come back "QUI=").
  if (!result || result.decoded.toBase64() != encoded)
    throw JsonFormatError("The text for " + quoted(key) + " is not base64");
  return *result;
}

// Takes only integers, so 1.5 is a type error. Both limits are themselves accepted, and the result
// is in local time.
QDateTime readDateTime(const In& value, std::string_view key) {
  if (!value.isInteger()) throwTypeError(value, key, "an integer");
  auto ms = value.int64Value();
  if (!ms || *ms > kMaxMilliseconds || *ms < -kMaxMilliseconds)
    throw JsonRangeError("The time for " + quoted(key) + " is out of range");
  return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

// A wrong or missing member is reported under "x" or "y", not under key. For a missing one the
// kind named is that of the enclosing object.
QPointF readPoint(const In& value, std::string_view key) {
  if (!value.isObject()) throwTypeError(value, key, "an object");
  const auto x = findLast(value, "x");
  const auto y = findLast(value, "y");
  if (!x || !x->isNumber()) throwTypeError(x ? *x : value, "x", "a number");
  if (!y || !y->isNumber()) throwTypeError(y ? *y : value, "y", "a number");
  return QPointF(x->numberValue(), y->numberValue());
}

SRGBColor readColor(const In& value, std::string_view key) {
  if (!value.isInteger()) throwTypeError(value, key, "an integer");
  return readColorNumber(value, key);
}

// Unlike readColor, this also takes fractional numbers, truncated by readInt. The cast keeps the
// low 32 bits: -1 becomes 0xFFFFFFFF and 4294967296 becomes 0.
SRGBColor readColorNumber(const In& value, std::string_view key) {
  return SRGBColor(static_cast<std::uint32_t>(readInt(value, key)));
}

JsonValue readAny(const In& value, std::string_view) { return value.toValue(); }

JsonObject readJsonObject(const In& value, std::string_view key) {
  if (!value.isObject()) throwTypeError(value, key, "an object");
  return value.toValue().toObject();
}

// Null and the empty string both get a new id, so reading such a value twice does not give the
// same id; other kinds throw.
QString readIdValue(const In& value, std::string_view key) {
  if (value.isNull()) return createUniqueId();
  QString id = readString(value, key);
  return id.isEmpty() ? createUniqueId() : id;
}

QString readId(const std::optional<In>& slot, std::string_view key) {
  if (!slot) return createUniqueId();
  return readIdValue(*slot, key);
}

}  // namespace quillet::json
