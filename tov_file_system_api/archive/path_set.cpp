/*
 * Stores a set of paths as the keys of a persistent tree whose bool value is just a filler, set to
 * true. Changes return a new set, and the sorted walk makes equality, hash, text and JSON
 * independent of the order of insertion.
 */
#include <tov_file_system_api/archive/path_set.h>

#include <record_kit/core/value_ops.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

#include <algorithm>

namespace quillet {

PathSet::PathSet(const std::vector<QString>& paths) { *this = inserted(paths); }

PathSet PathSet::erased(const QString& path) const {
  PathSet out;
  out.tree_ = tree_.erased(path);
  return out;
}

PathSet PathSet::updated(std::vector<QString> erase, const std::vector<QString>& insert) const {
  std::vector<Tree::Entry> entries;
  entries.reserve(insert.size());
  // The tree takes key and value pairs, so each path gets the filler value.
  for (const QString& path : insert) entries.emplace_back(path, true);
  PathSet out;
  out.tree_ = tree_.updated(std::move(erase), std::move(entries));
  return out;
}

bool PathSet::operator==(const PathSet& other) const {
  if (tree_.sharesWith(other.tree_)) return true;
  // Compares paths alone, as the iterators hide the filler; equal sizes keep the walk inside
  // other.
  return size() == other.size() && std::equal(begin(), end(), other.begin());
}

std::size_t PathSet::hash() const {
  std::size_t seed = size();
  for (const auto& p : *this) seed = hashCombine(seed, qHash(p));
  return seed;
}

QString PathSet::toString() const {
  QString out = QStringLiteral("{");
  bool first = true;
  for (const auto& p : *this) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += p;
  }
  return out + u'}';
}

PathSet readPathSet(const json::In& value, std::string_view key) {
  auto list = json::readList<QString>(
      value, key, [](const json::In& item, std::string_view k) { return json::readString(item, k); });
  // Order and repeats in the array are lost: "b", "a", "b" is written back as "a", "b".
  return PathSet(list.toVector());
}

void writePathSet(JsonWriter& writer, const PathSet& set) {
  writer.beginArray();
  for (const auto& p : set) writer.value(p);
  writer.endArray();
}

}  // namespace quillet
