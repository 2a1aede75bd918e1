/*
 * Builds compact JSON by appending to a string that the caller owns. Values, keys and opening
 * brackets go through separate(), which decides from a stack of open containers and a pending-key
 * flag whether a comma is due. The last key's name is kept so that a refused double can be
 * reported by it. Nesting is not checked: the caller must close what it opens and write a value
 * after each key.
 */
#include <record_kit/json/json_writer.h>

#include <record_kit/core/errors.h>
#include <record_kit/core/number_text.h>
#include <record_kit/json/json_value.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillet {

namespace {

const char kHex[] = "0123456789abcdef";

void appendEscape(std::string& out, unsigned code) {
  out += "\\u";
  out += kHex[(code >> 12) & 0xF];
  out += kHex[(code >> 8) & 0xF];
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

// Escapes one ASCII code unit; returns false when it needs no escape.
bool appendAsciiEscape(std::string& out, unsigned c) {
  switch (c) {
    case '"': out += "\\\""; return true;
    case '\\': out += "\\\\"; return true;
    case '\b': out += "\\b"; return true;
    case '\f': out += "\\f"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    default:
      if (c < 0x20) {
        appendEscape(out, c);
        return true;
      }
      return false;
  }
}

// Splits the code point into six-bit groups behind a lead byte that tells the length: U+20AC
// becomes E2 82 AC. Surrogates must be dealt with before the call.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void appendJsonString(std::string& out, const QString& s) {
  out += '"';
  const QChar* p = s.constData();
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    // A run of ASCII that needs no escape is written in one go.
    qsizetype end = i;
    while (end < n && p[end].unicode() < 0x80 && p[end].unicode() >= 0x20 && p[end] != u'"' && p[end] != u'\\') ++end;
    if (end > i) {
      const std::size_t at = out.size();
      out.resize(at + std::size_t(end - i));
      for (qsizetype k = i; k < end; ++k) out[at + std::size_t(k - i)] = char(p[k].unicode());
      // Stops one short of end because the loop's ++i takes the last step.
      i = end - 1;
      continue;
    }
    const char16_t u = p[i].unicode();
    if (u < 0x80) {
      if (!appendAsciiEscape(out, u)) out += char(u);
    } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
      // A pair makes one code point: D83D DE00 is U+1F600, written as F0 9F 98 80. The extra ++i
      // passes the low half.
      appendUtf8(out, QChar::surrogateToUcs4(u, p[i + 1].unicode()));
      ++i;
    } else if (QChar::isSurrogate(u)) {
      appendEscape(out, u);
    } else {
      appendUtf8(out, u);
    }
  }
  out += '"';
}

// Bytes from 0x80 up are copied unchecked, so utf8 must already be well formed.
void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (unsigned char c : utf8) {
    if (c >= 0x80 || !appendAsciiEscape(out, c)) out += char(c);
  }
  out += '"';
}

// Writing [1,2], beginArray pushes true; the 1 finds true, adds no comma and sets false; the 2
// finds false and adds one. A value after a key only clears the flag, since the key has already
// placed the comma. At the top level the stack is empty and nothing is added.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void JsonWriter::beginObject() {
  // Comes before the push, so that the comma is settled in the enclosing container and not in the
  // new one.
  separate();
  out_ += '{';
  first_.push_back(true);
}

void JsonWriter::endObject() {
  out_ += '}';
  // Popping an empty stack is undefined, so each end needs its begin.
  first_.pop_back();
}

void JsonWriter::beginArray() {
  separate();
  out_ += '[';
  first_.push_back(true);
}

void JsonWriter::endArray() {
  out_ += ']';
  first_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  separate();
  // Keys are short names that need no escape: quoted and followed by ":" in one append.
  char buffer[32];
  // The 3 is for two quotes and the colon, so names of up to 29 bytes fit the buffer. Others take
  // the slower path below.
  const bool plain = name.size() + 3 <= sizeof buffer && std::all_of(name.begin(), name.end(), [](char c) {
                       return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
                     });
  if (plain) {
    buffer[0] = '"';
    std::copy(name.begin(), name.end(), buffer + 1);
    buffer[name.size() + 1] = '"';
    buffer[name.size() + 2] = ':';
    out_.append(buffer, name.size() + 3);
  } else {
    appendJsonString(out_, name);
    out_ += ':';
  }
  afterKey_ = true;
  // Not cleared by the value that follows, so items of an array under this key are reported by its
  // name too.
  lastKey_ = name;
}

void JsonWriter::key(const QString& name) {
  separate();
  appendJsonString(out_, name);
  out_ += ':';
  afterKey_ = true;
  // The writer holds no UTF-8 copy of a QString key to point at, so an error under it says "a
  // value".
  lastKey_ = {};
}

void JsonWriter::null() {
  separate();
  out_ += "null";
}

void JsonWriter::value(bool v) {
  separate();
  out_ += v ? "true" : "false";
}

void JsonWriter::value(std::int64_t v) {
  separate();
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  // The longest int64 takes 20 characters with its sign, so to_chars cannot run out of room and ec
  // needs no check.
  out_.append(buffer, end);
}

void JsonWriter::value(double v) {
  // Tested before separate(), so a refused number adds no comma and leaves the pending key as it
  // was.
  if (!std::isfinite(v)) {
    std::string message = "Cannot write " + formatDouble(v) + " as JSON for ";
    if (lastKey_.empty()) {
      message += "a value";
    } else {
      message.append(1, '"').append(lastKey_).append(1, '"');
    }
    throw JsonWriteError(message);
  }
  separate();
  char buffer[kMaxDoubleText];
  out_.append(buffer, formatDouble(v, buffer));
}

void JsonWriter::value(const QString& v) {
  separate();
  appendJsonString(out_, v);
}

void JsonWriter::value(std::string_view utf8) {
  separate();
  appendJsonString(out_, utf8);
}

void JsonWriter::reserve(std::size_t more) {
  // With 1000 bytes held and 3000 to come, needed is 4000 and 5000 are reserved.
  const std::size_t needed = out_.size() + more;
  // With a margin for what follows: room not yet written to costs no memory.
  if (needed > out_.capacity()) out_.reserve(needed + needed / 4);
}

void JsonWriter::appendItems(std::string_view items, std::string_view lastKey) {
  // Must come before separate(), which would otherwise leave a comma with no item after it.
  if (items.empty()) return;
  // Places the one comma between the items already there and the first appended; the rest are in
  // the text.
  separate();
  out_.append(items);
  lastKey_ = lastKey;
}

// The text is not checked. An empty object is two characters long and has no keys, so it leaves
// lastKey_ alone.
void JsonWriter::rawValue(std::string_view json) {
  separate();
  out_.append(json);
  // As after writing the value's own keys, which are QStrings.
  if (json.size() > 2 && json.front() == '{') lastKey_ = {};
}

// Recurses once per level of nesting, and needs no comma handling because the calls it makes see
// to that.
void JsonWriter::value(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: null(); break;
    case JsonValue::Kind::Bool: value(v.toBool()); break;
    case JsonValue::Kind::Integer: value(v.toInteger()); break;
    case JsonValue::Kind::Double: value(v.toDouble()); break;
    case JsonValue::Kind::String: value(v.toQString()); break;
    case JsonValue::Kind::Array:
      beginArray();
      for (const auto& item : v.toArray()) value(item);
      endArray();
      break;
    case JsonValue::Kind::Object:
      beginObject();
      for (const auto& [k, item] : v.toObject()) {
        key(k);
        value(item);
      }
      endObject();
      break;
  }
}

}  // namespace quillet
