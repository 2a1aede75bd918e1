#pragma once

#include <record_kit/core/persistent_map.h>

#include <QString>

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace quillet {

class JsonWriter;
namespace json {
class In;
}

// An immutable set of entry paths, shared between copies: lookups, insertions
// and removals cost O(log n) and copy only the path to what changed. Kept in
// sorted order, so equality does not depend on insertion order.
class PathSet {
  using Tree = PersistentMap<QString, bool>;

 public:
  static const QString& pathOf(const Tree::Entry& e) { return e.first; }
  using const_iterator = ProjectingIterator<Tree::const_iterator, &PathSet::pathOf>;

  PathSet() = default;
  PathSet(std::initializer_list<QString> paths) : PathSet(std::vector<QString>(paths)) {}
  explicit PathSet(const std::vector<QString>& paths);

  std::size_t size() const { return tree_.size(); }
  bool empty() const { return tree_.empty(); }
  bool contains(const QString& path) const { return tree_.contains(path); }
  // In sorted order.
  std::vector<QString> paths() const { return {begin(), end()}; }
  const_iterator begin() const { return const_iterator(tree_.begin()); }
  const_iterator end() const { return const_iterator(tree_.end()); }

  template <class Range>
  PathSet inserted(const Range& more) const {
    PathSet out = *this;
    for (const auto& p : more) out.tree_ = out.tree_.inserted(p, true);
    return out;
  }
  PathSet erased(const QString& path) const;
  // Without the paths in erase, then with the paths in insert.
  PathSet updated(std::vector<QString> erase, const std::vector<QString>& insert) const;

  bool operator==(const PathSet& other) const;
  std::size_t hash() const;
  // "{a, b}"
  QString toString() const;

 private:
  Tree tree_;
};

// The JSON form, an array of strings.
PathSet readPathSet(const json::In& value, std::string_view key);
void writePathSet(JsonWriter& writer, const PathSet& set);

}  // namespace quillet
