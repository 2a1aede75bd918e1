#pragma once

// How byte fields of the storage records (and of the archive overlay) appear
// in JSON: standard base64 text when written; read leniently, so that a
// damaged icon never makes a whole record unreadable.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string_view>

namespace quillet {

class JsonValue;
namespace json {
class In;
}

struct Uint8ListMapper {
  // Standard base64 with "=" padding.
  static QString encode(const QByteArray& bytes);
  // Base64 text, or an array of integers (each keeping its low 8 bits). Any
  // other value, an array with a non-integer or text that is not base64 gives
  // empty bytes; decoding never fails.
  static QByteArray decode(const JsonValue& value);
  static QByteArray decode(const json::In& value);
  // The reader form for generated records (@read).
  static QByteArray read(const json::In& value, std::string_view key) { return (void)key, decode(value); }

  static bool equals(const QByteArray& a, const QByteArray& b) { return a == b; }
  static std::size_t hash(const QByteArray& bytes);
  // The form used in records' readable text: the base64 text.
  static QString toString(const QByteArray& bytes) { return encode(bytes); }
};

}  // namespace quillet
