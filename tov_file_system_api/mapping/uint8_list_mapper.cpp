/*
 * Writes bytes as base64 text and reads them back from text or an integer array. Both decode()
 * overloads end in the same text and array rules, and failures come back as empty bytes, so a
 * caller can't tell damaged input from an empty value.
 */
#include <tov_file_system_api/mapping/uint8_list_mapper.h>

#include <record_kit/json/json_in.h>
#include <record_kit/json/json_value.h>

#include <QHash>

namespace quillet {
namespace {

QByteArray fromBase64(const QByteArray& text) {
  // By default Qt skips characters outside the alphabet and would return wrong bytes for damaged
  // text.
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? *decoded : QByteArray();
}

}  // namespace

QString Uint8ListMapper::encode(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QByteArray Uint8ListMapper::decode(const JsonValue& value) {
  if (value.isString()) return fromBase64(value.toQString().toLatin1());
  if (!value.isArray()) return {};
  QByteArray bytes;
  bytes.reserve(qsizetype(value.toArray().size()));
  for (const JsonValue& item : value.toArray()) {
    // One bad item discards the bytes gathered so far.
    if (!item.isInteger()) return {};
    bytes.append(char(item.toInteger() & 0xFF));
  }
  return bytes;
}

QByteArray Uint8ListMapper::decode(const json::In& value) {
  if (value.isString()) {
    const std::string_view text = value.stringView();
    return fromBase64(QByteArray(text.data(), qsizetype(text.size())));
  }
  return value.isArray() ? decode(value.toValue()) : QByteArray();
}

std::size_t Uint8ListMapper::hash(const QByteArray& bytes) { return qHash(bytes); }

}  // namespace quillet
