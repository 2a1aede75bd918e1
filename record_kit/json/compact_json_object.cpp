#include <record_kit/json/compact_json_object.h>

#include <record_kit/core/value_ops.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace quillet {

// Counted by hand so that the count, the parsed members and the characters
// share one allocation (a shared_ptr to a std::string would take two).
struct CompactJsonObject::Text {
  std::atomic<std::size_t> refs{1};
  std::once_flag parseOnce;
  JsonObject parsed;
  std::size_t size = 0;

  const char* chars() const { return reinterpret_cast<const char*>(this + 1); }

  static Text* make(std::string_view text) {
    void* raw = ::operator new(sizeof(Text) + text.size());
    Text* t = new (raw) Text;
    t->size = text.size();
    std::memcpy(reinterpret_cast<char*>(t + 1), text.data(), text.size());
    return t;
  }
  static void retain(Text* t) {
    if (t) t->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(Text* t) {
    if (t && t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      t->~Text();
      ::operator delete(static_cast<void*>(t));
    }
  }
};

CompactJsonObject::CompactJsonObject(const CompactJsonObject& other) : object_(other.object_), text_(other.text_) {
  Text::retain(text_);
}

CompactJsonObject& CompactJsonObject::operator=(const CompactJsonObject& other) {
  if (this != &other) {
    Text::retain(other.text_);
    Text::release(text_);
    text_ = other.text_;
    object_ = other.object_;
  }
  return *this;
}

CompactJsonObject& CompactJsonObject::operator=(CompactJsonObject&& other) noexcept {
  if (this != &other) {
    Text::release(text_);
    text_ = other.text_;
    other.text_ = nullptr;
    object_ = std::move(other.object_);
  }
  return *this;
}

CompactJsonObject::~CompactJsonObject() { Text::release(text_); }

CompactJsonObject CompactJsonObject::read(const json::In& value, std::string_view key) {
  JsonObject object = json::readJsonObject(value, key);
  CompactJsonObject result;
  if (object.empty()) return result;
  // The text is what writing the parsed object gives, so that a write of
  // the text and a write of the object are the same bytes.
  std::string text;
  JsonWriter(text).value(JsonValue(std::move(object)));
  result.text_ = Text::make(text);
  return result;
}

const JsonObject& CompactJsonObject::object() const {
  if (!text_) return object_;
  Text* t = text_;
  std::call_once(t->parseOnce, [t] { t->parsed = JsonValue::parse(std::string_view(t->chars(), t->size)).toObject(); });
  return t->parsed;
}

std::string_view CompactJsonObject::text() const {
  return text_ ? std::string_view(text_->chars(), text_->size) : std::string_view();
}

bool CompactJsonObject::parsed() const { return !text_ || !text_->parsed.empty(); }

void CompactJsonObject::write(JsonWriter& w) const {
  if (text_)
    w.rawValue(text());
  else
    w.value(JsonValue(object_));
}

bool CompactJsonObject::operator==(const CompactJsonObject& other) const {
  // Equal texts are equal objects; otherwise compare members, in any order.
  if (text_ && other.text_ && (text_ == other.text_ || text() == other.text())) return true;
  return equalValues(object(), other.object());
}

std::size_t CompactJsonObject::hash() const { return hashValue(object()); }

QString CompactJsonObject::toString() const {
  QString out;
  appendValue(out, object());
  return out;
}

}  // namespace quillet
