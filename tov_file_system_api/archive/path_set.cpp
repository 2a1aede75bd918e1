#include <tov_file_system_api/archive/path_set.h>

#include <record_kit/core/value_ops.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

#include <algorithm>

namespace quillet {

PathSet::PathSet(std::vector<QString> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  if (!paths.empty()) d_ = std::make_shared<const std::vector<QString>>(std::move(paths));
}

const std::vector<QString>& PathSet::paths() const {
  static const std::vector<QString> empty;
  return d_ ? *d_ : empty;
}

bool PathSet::contains(const QString& path) const {
  const auto& p = paths();
  return std::binary_search(p.begin(), p.end(), path);
}

PathSet PathSet::erased(const QString& path) const {
  if (!contains(path)) return *this;
  std::vector<QString> rest;
  rest.reserve(size());
  for (const auto& p : paths())
    if (p != path) rest.push_back(p);
  return PathSet(std::move(rest));
}

bool PathSet::operator==(const PathSet& other) const { return d_ == other.d_ || paths() == other.paths(); }

std::size_t PathSet::hash() const {
  std::size_t seed = size();
  for (const auto& p : paths()) seed = hashCombine(seed, qHash(p));
  return seed;
}

QString PathSet::toString() const {
  QString out = QStringLiteral("{");
  bool first = true;
  for (const auto& p : paths()) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += p;
  }
  return out + u'}';
}

PathSet readPathSet(const json::In& value, std::string_view key) {
  auto list = json::readList<QString>(value, key, [](const json::In& item, std::string_view k) {
    return json::readString(item, k);
  });
  return PathSet(list.toVector());
}

void writePathSet(JsonWriter& writer, const PathSet& set) {
  writer.beginArray();
  for (const auto& p : set) writer.value(p);
  writer.endArray();
}

}  // namespace quillet
