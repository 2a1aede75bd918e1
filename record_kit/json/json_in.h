#pragma once

#include <record_kit/json/json_kind.h>

// The thin reading interface that every generated JSON reader works on. It is
// a view into a parsed document and stays valid while that document lives.
// The parsing backend is hidden behind it; nothing here includes it.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

class JsonValue;

namespace json {

class In {
 public:
  using Kind = JsonKind;

  Kind kind() const { return kind_; }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isInteger() const { return kind() == Kind::Integer; }
  bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Double; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }
  // "a number", "a string", ... for error messages.
  const char* kindName() const { return jsonKindName(kind()); }

  // Accessors of the matching kind (checked by the caller).
  bool boolValue() const;
  double numberValue() const;                      // any number
  std::optional<std::int64_t> int64Value() const;  // integers that fit 64 bits
  std::string_view stringView() const;
  QString stringValue() const;
  std::size_t arraySize() const;  // counted up to 16,777,215

  // The first member named key of an object.
  std::optional<In> find(std::string_view key) const;

  // A copy that outlives the document.
  JsonValue toValue() const;

 private:
  In() = default;
  void setKind();
  friend class Document;
  friend class ObjectCursor;
  friend class ArrayCursor;
  alignas(8) unsigned char raw_[16];
  Kind kind_ = Kind::Null;  // looked up once, since readers ask for it often
};

// Walks the members of an object: while (c.next()) use(c.key(), c.value()).
class ObjectCursor {
 public:
  explicit ObjectCursor(const In& object);
  bool next();
  std::string_view key() const;
  In value() const;

 private:
  alignas(8) unsigned char at_[16];
  alignas(8) unsigned char end_[16];
  bool started_ = false;
};

// Walks the items of an array: while (c.next()) use(c.value()).
class ArrayCursor {
 public:
  explicit ArrayCursor(const In& array);
  bool next();
  In value() const;

 private:
  alignas(8) unsigned char at_[16];
  alignas(8) unsigned char end_[16];
  bool started_ = false;
};

// A parsed JSON text. The parsed values do not point into the text, so the
// caller's buffer can go once parsing returns.
class Document {
 public:
  // The readable bytes the parser needs after a text it reads in place.
  static constexpr std::size_t kPadding = 64;

  // Throws JsonSyntaxError on malformed or too deeply nested input.
  static Document parse(std::string_view text);
  // The same without copying: kPadding readable bytes (of any value) must
  // follow the text in the caller's buffer.
  static Document parsePadded(std::string_view text);
  // The same without copying the text: it is padded in place as the parser
  // needs, which costs nothing when it has spare capacity.
  static Document parseInPlace(std::string&& text);
  // The memory a parser sets aside for a text of length bytes (its index,
  // tape and string buffers), for callers that must budget it beforehand;
  // without the tape, what an On-Demand parser sets aside.
  static std::size_t parserBytes(std::size_t length, bool withTape = true);
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  In root() const { return root_; }

 private:
  struct Impl;
  Document();
  std::unique_ptr<Impl> impl_;
  In root_;
};

}  // namespace json
}  // namespace quillet
