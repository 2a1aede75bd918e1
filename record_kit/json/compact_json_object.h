#pragma once

#include <record_kit/json/json_value.h>

#include <cstddef>
#include <string_view>

namespace quillet {

namespace json {
class In;
}

class JsonWriter;

// The `extra` members of a record: a JSON object that the model carries
// without knowing its shape. One that was read is kept as the compact text
// the writer makes of it, in one allocation, and parsed only when something
// asks for its members (then once, kept beside the text); written, the text
// goes out as it is. An imported page holds such an object on every element,
// mostly never looked at: as parsed values it cost several allocations and a
// UTF-16 copy of every string per element. One built from a JsonObject keeps
// that object. Either way it reads and compares like the JsonObject it holds.
class CompactJsonObject {
 public:
  using Entry = JsonObject::Entry;
  using const_iterator = JsonObject::const_iterator;

  CompactJsonObject() = default;
  CompactJsonObject(JsonObject object) : object_(std::move(object)) {}
  CompactJsonObject(std::initializer_list<Entry> entries) : object_(entries) {}
  CompactJsonObject(const CompactJsonObject& other);
  CompactJsonObject(CompactJsonObject&& other) noexcept : object_(std::move(other.object_)), text_(other.text_) {
    other.text_ = nullptr;
  }
  CompactJsonObject& operator=(const CompactJsonObject& other);
  CompactJsonObject& operator=(CompactJsonObject&& other) noexcept;
  ~CompactJsonObject();

  // The object a JSON value holds, kept as text; throws JsonTypeError (naming
  // key) when the value is no object.
  static CompactJsonObject read(const json::In& value, std::string_view key);

  const JsonObject& object() const;
  operator const JsonObject&() const { return object(); }

  // The reading interface of JsonObject.
  std::size_t size() const { return object().size(); }
  bool empty() const { return !text_ && object_.empty(); }
  const_iterator begin() const { return object().begin(); }
  const_iterator end() const { return object().end(); }
  const std::vector<Entry>& entries() const { return object().entries(); }
  const JsonValue* find(const QString& key) const { return object().find(key); }
  bool contains(const QString& key) const { return object().contains(key); }
  JsonObject inserted(QString key, JsonValue value) const { return object().inserted(std::move(key), std::move(value)); }
  JsonObject removed(const QString& key) const { return object().removed(key); }

  // The compact text this object was read as; empty when built from an object.
  std::string_view text() const;
  // Whether its members have been parsed from the text (for tests).
  bool parsed() const;

  void write(JsonWriter& w) const;
  bool operator==(const CompactJsonObject& other) const;
  std::size_t hash() const;
  QString toString() const;

 private:
  struct Text;
  JsonObject object_;  // when built from an object
  Text* text_ = nullptr;
};

}  // namespace quillet
