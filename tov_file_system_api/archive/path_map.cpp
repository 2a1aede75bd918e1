/*
 * Wraps a persistent tree of path pairs, where a change builds a new map around a new tree and
 * leaves the old one as it was. Equality, hash, text and JSON all walk the tree in its sorted
 * order. In the overlay's moved map the key is the new path and the value the archive path it came
 * from, though the loops here call them from and to.
 */
#include <tov_file_system_api/archive/path_map.h>

#include <record_kit/core/value_ops.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

#include <algorithm>

namespace quillet {

PathMap::PathMap(std::initializer_list<std::pair<QString, QString>> pairs) {
  // A repeated key keeps its last value.
  for (const auto& [from, to] : pairs) tree_ = tree_.inserted(from, to);
}

PathMap PathMap::inserted(const QString& path, QString to) const {
  PathMap out;
  out.tree_ = tree_.inserted(path, std::move(to));
  return out;
}

PathMap PathMap::erased(const QString& path) const {
  PathMap out;
  out.tree_ = tree_.erased(path);
  return out;
}

PathMap PathMap::updated(std::vector<QString> erase, std::vector<std::pair<QString, QString>> insert) const {
  PathMap out;
  out.tree_ = tree_.updated(std::move(erase), std::move(insert));
  return out;
}

bool PathMap::operator==(const PathMap& other) const {
  if (tree_.sharesWith(other.tree_)) return true;
  // The size test must come first: std::equal gets no end for other and would read past it if
  // other were shorter.
  return size() == other.size() && std::equal(begin(), end(), other.begin());
}

std::size_t PathMap::hash() const {
  std::size_t seed = size();
  // Mixing in order is fine here, as equal maps walk their pairs in the same order.
  for (const auto& [from, to] : *this) seed = hashCombine(hashCombine(seed, qHash(from)), qHash(to));
  return seed;
}

QString PathMap::toString() const {
  QString out = QStringLiteral("{");
  bool first = true;
  for (const auto& [from, to] : *this) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += from + QStringLiteral(": ") + to;
  }
  return out + u'}';
}

PathMap readPathMap(const json::In& value, std::string_view key) {
  if (!value.isObject()) json::throwTypeError(value, key, "an object");
  PathMap map;
  for (json::ObjectCursor cursor(value); cursor.next();) {
    const auto k = cursor.key();
    map = map.inserted(QString::fromUtf8(k.data(), qsizetype(k.size())), json::readString(cursor.value(), k));
  }
  return map;
}

void writePathMap(JsonWriter& writer, const PathMap& map) {
  writer.beginObject();
  for (const auto& [from, to] : map) {
    writer.key(from);
    writer.value(to);
  }
  writer.endObject();
}

}  // namespace quillet
