#pragma once

#include <QString>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quillet {

class JsonWriter;
namespace json { class In; }

// An immutable set of entry paths, shared between copies. Kept sorted, so
// lookups are logarithmic and equality does not depend on insertion order.
class PathSet {
 public:
  PathSet() = default;
  PathSet(std::initializer_list<QString> paths) : PathSet(std::vector<QString>(paths)) {}
  explicit PathSet(std::vector<QString> paths);

  std::size_t size() const { return paths().size(); }
  bool empty() const { return paths().empty(); }
  bool contains(const QString& path) const;
  // In sorted order.
  const std::vector<QString>& paths() const;
  std::vector<QString>::const_iterator begin() const { return paths().begin(); }
  std::vector<QString>::const_iterator end() const { return paths().end(); }

  template <class Range>
  PathSet inserted(const Range& more) const {
    std::vector<QString> all = paths();
    for (const auto& p : more) all.push_back(p);
    return PathSet(std::move(all));
  }
  PathSet erased(const QString& path) const;

  bool operator==(const PathSet& other) const;
  std::size_t hash() const;
  // "{a, b}"
  QString toString() const;

 private:
  std::shared_ptr<const std::vector<QString>> d_;
};

// The JSON form, an array of strings.
PathSet readPathSet(const json::In& value, std::string_view key);
void writePathSet(JsonWriter& writer, const PathSet& set);

}  // namespace quillet
