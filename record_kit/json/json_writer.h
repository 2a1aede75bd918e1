#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class JsonValue;

// A streaming writer of compact JSON. Keys and values come out in the order
// they are written; commas are placed by the writer. Doubles always carry a
// decimal part, and NaN or infinities throw JsonWriteError instead of
// becoming null.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();

  // A key inside an object; the next call writes its value.
  void key(std::string_view name);  // name must outlive the next value
  void key(const char* name) { key(std::string_view(name)); }
  void key(const QString& name);

  void null();
  void value(bool v);
  void value(std::int64_t v);
  void value(int v) { value(std::int64_t(v)); }
  void value(double v);
  void value(const QString& v);
  void value(std::string_view utf8);
  void value(const char* utf8) { value(std::string_view(utf8)); }
  void value(const JsonValue& v);
  // A value given as compact JSON text this writer made before, as it is.
  void rawValue(std::string_view json);

  // Appends items written elsewhere (by another JsonWriter, as an array's
  // items: comma-separated, no brackets) as the next items of the open
  // array; nothing when items is empty. lastKey is the key the other writer
  // saw last, so that later errors name what this writer's own would.
  void appendItems(std::string_view items, std::string_view lastKey);

  // Room for more bytes of output, so that a large append grows it once.
  void reserve(std::size_t more);

  // How much text the output holds.
  std::size_t outputSize() const { return out_.size(); }

  // The key being written, for error messages; empty at the top level.
  std::string_view currentKey() const { return lastKey_; }

 private:
  void separate();

  std::string& out_;
  // One entry per open container: true until its first member is written.
  std::vector<bool> first_;
  bool afterKey_ = false;
  std::string_view lastKey_;
};

// Appends s as a JSON string literal. Unpaired surrogates are written as
// \uXXXX escapes, so no text is lost on the way to UTF-8.
void appendJsonString(std::string& out, const QString& s);
void appendJsonString(std::string& out, std::string_view utf8);

}  // namespace quillet
