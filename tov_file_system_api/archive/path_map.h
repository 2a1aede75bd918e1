#pragma once

#include <record_kit/core/persistent_map.h>

#include <QString>

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

class JsonWriter;
namespace json {
class In;
}

// An immutable map from entry path to entry path, shared between copies like
// PathSet: lookups and changes cost O(log n). Kept in sorted order.
class PathMap {
  using Tree = PersistentMap<QString, QString>;

 public:
  using const_iterator = Tree::const_iterator;

  PathMap() = default;
  PathMap(std::initializer_list<std::pair<QString, QString>> pairs);

  std::size_t size() const { return tree_.size(); }
  bool empty() const { return tree_.empty(); }
  const QString* find(const QString& path) const { return tree_.find(path); }
  bool contains(const QString& path) const { return tree_.contains(path); }
  const_iterator begin() const { return tree_.begin(); }
  const_iterator end() const { return tree_.end(); }

  PathMap inserted(const QString& path, QString to) const;
  PathMap erased(const QString& path) const;
  // Without the paths in erase, then with the pairs in insert set.
  PathMap updated(std::vector<QString> erase, std::vector<std::pair<QString, QString>> insert) const;

  bool operator==(const PathMap& other) const;
  std::size_t hash() const;
  // "{a: b, ...}"
  QString toString() const;

 private:
  Tree tree_;
};

// The JSON form, an object of paths to paths.
PathMap readPathMap(const json::In& value, std::string_view key);
void writePathMap(JsonWriter& writer, const PathMap& map);

}  // namespace quillet
