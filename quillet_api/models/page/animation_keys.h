#pragma once

#include <quillet_api/models/page/animation_key.h>

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

class JsonWriter;
namespace json {
class In;
}

// The key frames of a track by frame number, in insertion order. Immutable
// and shared between copies; equality ignores the order, like any map.
// In JSON an object whose member names are the frames in decimal.
class AnimationKeys {
 public:
  using Entry = std::pair<std::int64_t, AnimationKey>;
  using const_iterator = std::vector<Entry>::const_iterator;

  AnimationKeys() = default;
  // A later entry for a frame already present replaces the earlier key in place.
  explicit AnimationKeys(std::vector<Entry> entries);
  AnimationKeys(std::initializer_list<Entry> entries) : AnimationKeys(std::vector<Entry>(entries)) {}

  std::size_t size() const { return entries().size(); }
  bool empty() const { return entries().empty(); }
  const_iterator begin() const { return entries().begin(); }
  const_iterator end() const { return entries().end(); }
  const std::vector<Entry>& entries() const;
  const AnimationKey* find(std::int64_t frame) const;

  // With the key at frame set (a frame already present keeps its place).
  AnimationKeys inserted(std::int64_t frame, AnimationKey key) const;
  AnimationKeys removed(std::int64_t frame) const;

  bool operator==(const AnimationKeys& other) const;
  std::size_t hash() const;
  // "{0: AnimationKey(...), 10: ...}"
  QString toString() const;

  void writeJson(JsonWriter& writer) const;
  // Throws JsonFormatError for a member name that is not an integer and
  // JsonTypeError for a key that is not an object.
  static AnimationKeys fromJson(const json::In& object);

 private:
  std::shared_ptr<const std::vector<Entry>> d_;
};

}  // namespace quillet
