#pragma once

#include <record_kit/core/persistent_map.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace quillet {

class JsonWriter;
namespace json {
class In;
}

// The entries of an archive overlay: path to bytes, in the order their paths
// were first set. Immutable and shared between copies; looking up, setting
// and removing a path cost O(log n), so an overlay of thousands of pages
// changes as cheaply as one of a few. Equality ignores the order.
class EntryMap {
 public:
  using Entry = std::pair<QString, QByteArray>;
  using Entries = PersistentMap<std::uint64_t, Entry>;

  static const Entry& entryOf(const Entries::Entry& e) { return e.second; }
  using const_iterator = ProjectingIterator<Entries::const_iterator, &EntryMap::entryOf>;

  EntryMap() = default;
  // A later entry of a path replaces the earlier one's bytes in its place.
  explicit EntryMap(const std::vector<Entry>& entries);
  EntryMap(std::initializer_list<Entry> entries) : EntryMap(std::vector<Entry>(entries)) {}

  std::size_t size() const { return byPath_.size(); }
  bool empty() const { return byPath_.empty(); }
  const QByteArray* find(const QString& path) const;
  bool contains(const QString& path) const { return byPath_.contains(path); }
  const_iterator begin() const { return const_iterator(bySeq_.begin()); }
  const_iterator end() const { return const_iterator(bySeq_.end()); }
  // The place of path in the order: larger for later paths, none when absent.
  std::optional<std::uint64_t> orderOf(const QString& path) const;
  // A copy of the entries in their order.
  std::vector<Entry> entries() const { return {begin(), end()}; }

  // With path set to bytes: a path already present keeps its place, a new one goes last.
  EntryMap inserted(const QString& path, QByteArray bytes) const;
  EntryMap erased(const QString& path) const;
  // Without the paths in erase, then with the entries in set inserted in
  // their order; many changes cost one rebuild instead of one path copy each.
  EntryMap updated(const std::vector<QString>& erase, std::vector<Entry> set) const;

  bool operator==(const EntryMap& other) const;
  std::size_t hash() const;
  // "{path: [bytes], ...}"
  QString toString() const;

 private:
  Entries bySeq_;
  PersistentMap<QString, std::uint64_t> byPath_;
  std::uint64_t next_ = 0;
};

// The JSON form: an object of paths to base64 texts.
EntryMap readEntryMap(const json::In& value, std::string_view key);
void writeEntryMap(JsonWriter& writer, const EntryMap& map);

}  // namespace quillet
