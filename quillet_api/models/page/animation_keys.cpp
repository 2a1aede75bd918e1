/*
 * Keeps key frames as a flat list of pairs in insertion order, shared between copies through a
 * pointer to const. The list constructor is the one place where repeated frames are resolved;
 * inserted, removed and fromJson build a plain list and pass it through there, so frames are
 * unique in each instance. An empty map is stored as a null d_, which is why the other methods
 * read through entries(). Lookup is a linear scan.
 */
#include <quillet_api/models/page/animation_keys.h>

#include <record_kit/core/errors.h>
#include <record_kit/core/value_ops.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

#include <charconv>
#include <string>
#include <unordered_map>

namespace quillet {

namespace {

// A decimal integer with an optional sign, nothing else.
std::int64_t parseFrame(std::string_view text) {
  // std::from_chars takes a leading "-" but not a "+", so one plus is stripped first: "+7" gives
  // 7, while "+-7" is refused by the last test below. The empty test has to come first there,
  // because front() may not be called on an empty view.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      (text.front() == '+' && digits.front() == '-'))
    throw JsonFormatError("The frame \"" + std::string(text) + "\" of \"keys\" is not an integer");
  return value;
}

}  // namespace

AnimationKeys::AnimationKeys(std::vector<Entry> entries) {
  std::vector<Entry> unique;
  unique.reserve(entries.size());
  std::unordered_map<std::int64_t, std::size_t> index;
  for (auto& entry : entries) {
    // The index holds each frame's slot in unique, so a repeat overwrites only the key: 5:a, 9:b,
    // 5:c becomes 5:c, 9:b.
    const auto [it, fresh] = index.try_emplace(entry.first, unique.size());
    if (fresh)
      unique.push_back(std::move(entry));
    else
      unique[it->second].second = std::move(entry.second);
  }
  if (!unique.empty()) d_ = std::make_shared<const std::vector<Entry>>(std::move(unique));
}

const std::vector<AnimationKeys::Entry>& AnimationKeys::entries() const {
  static const std::vector<Entry> empty;
  return d_ ? *d_ : empty;
}

const AnimationKey* AnimationKeys::find(std::int64_t frame) const {
  for (const auto& [f, key] : entries())
    if (f == frame) return &key;
  return nullptr;
}

AnimationKeys AnimationKeys::inserted(std::int64_t frame, AnimationKey key) const {
  auto all = entries();
  // Appending is enough for both cases, since the constructor moves the key of a repeated frame
  // into the existing slot and leaves a new frame at the end.
  all.emplace_back(frame, std::move(key));
  return AnimationKeys(std::move(all));
}

AnimationKeys AnimationKeys::removed(std::int64_t frame) const {
  std::vector<Entry> rest;
  for (const auto& entry : entries())
    if (entry.first != frame) rest.push_back(entry);
  return AnimationKeys(std::move(rest));
}

bool AnimationKeys::operator==(const AnimationKeys& other) const {
  // Also covers two empty maps, whose pointers are both null.
  if (d_ == other.d_) return true;
  // Because frames are unique on both sides, equal sizes plus a match for each frame here prove
  // that the other map holds nothing more.
  if (size() != other.size()) return false;
  for (const auto& [frame, key] : entries()) {
    const AnimationKey* theirs = other.find(frame);
    if (!theirs || !(key == *theirs)) return false;
  }
  return true;
}

std::size_t AnimationKeys::hash() const {
  std::size_t sum = size();
  // Addition does not depend on order, so maps that compare equal in different orders also hash
  // the same.
  for (const auto& [frame, key] : entries()) sum += hashCombine(hashValue(frame), key.hash());
  return sum;
}

QString AnimationKeys::toString() const {
  QString out = QStringLiteral("{");
  bool first = true;
  for (const auto& [frame, key] : entries()) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += QString::number(frame) + QStringLiteral(": ") + key.toString();
  }
  return out + u'}';
}

void AnimationKeys::writeJson(JsonWriter& writer) const {
  writer.beginObject();
  for (const auto& [frame, key] : entries()) {
    writer.key(QString::number(frame));
    key.writeJson(writer);
  }
  writer.endObject();
}

AnimationKeys AnimationKeys::fromJson(const json::In& object) {
  json::expectObject(object, "keys");
  std::vector<Entry> entries;
  for (json::ObjectCursor cursor(object); cursor.next();) {
    // Different spellings can name one frame: "5" and "+5" both give 5, and the later member's key
    // then wins.
    const std::int64_t frame = parseFrame(cursor.key());
    entries.emplace_back(frame, json::readRecord<AnimationKey>(cursor.value(), "keys"));
  }
  return AnimationKeys(std::move(entries));
}

}  // namespace quillet
