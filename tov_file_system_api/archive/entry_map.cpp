/*
 * Keeps entries in first-set order with two persistent trees: byPath_ gives a path its number, and
 * bySeq_ holds path and bytes under that number, so walking bySeq_ yields the order. A change
 * leaves the old map as it was and returns a new one with both trees kept in step. New numbers
 * come from next_, which no change lowers. The JSON and text forms follow this order, while
 * equality and hash leave it out.
 */
#include <tov_file_system_api/archive/entry_map.h>

#include <record_kit/core/value_ops.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_write.h>
#include <record_kit/json/json_writer.h>

#include <QHash>

#include <algorithm>

namespace quillet {

EntryMap::EntryMap(const std::vector<Entry>& entries) {
  for (const auto& [path, bytes] : entries) *this = inserted(path, bytes);
}

const QByteArray* EntryMap::find(const QString& path) const {
  const std::uint64_t* seq = byPath_.find(path);
  // The inner find is dereferenced unchecked, so a number in byPath_ must have its entry in
  // bySeq_. The pointer leads into the tree, not to a copy of the bytes.
  return seq ? &bySeq_.find(*seq)->second : nullptr;
}

std::optional<std::uint64_t> EntryMap::orderOf(const QString& path) const {
  if (const std::uint64_t* seq = byPath_.find(path)) return *seq;
  return std::nullopt;
}

EntryMap EntryMap::inserted(const QString& path, QByteArray bytes) const {
  EntryMap out = *this;
  if (const std::uint64_t* seq = byPath_.find(path)) {
    // The number stays the same, so byPath_ needs no change.
    out.bySeq_ = bySeq_.inserted(*seq, Entry(path, std::move(bytes)));
  } else {
    out.bySeq_ = bySeq_.inserted(next_, Entry(path, std::move(bytes)));
    out.byPath_ = byPath_.inserted(path, next_);
    ++out.next_;
  }
  return out;
}

EntryMap EntryMap::erased(const QString& path) const {
  const std::uint64_t* seq = byPath_.find(path);
  if (!seq) return *this;
  EntryMap out = *this;
  // next_ stays as it is, so a path that comes back goes last: with a at 0 and b at 1, erasing and
  // setting a again gives it 2.
  out.bySeq_ = bySeq_.erased(*seq);
  out.byPath_ = byPath_.erased(path);
  return out;
}

EntryMap EntryMap::updated(const std::vector<QString>& erase, std::vector<Entry> set) const {
  std::vector<QString> gone;
  std::vector<std::uint64_t> goneSeqs;
  for (const QString& path : erase) {
    if (const std::uint64_t* seq = byPath_.find(path)) {
      gone.push_back(path);
      goneSeqs.push_back(*seq);
    }
  }
  std::vector<QString> sortedGone = gone;
  std::sort(sortedGone.begin(), sortedGone.end());
  const auto isGone = [&](const QString& path) {
    return std::binary_search(sortedGone.begin(), sortedGone.end(), path);
  };
  // A path that stays keeps its place; any other goes last, once.
  QHash<QString, std::uint64_t> fresh;
  std::vector<Entries::Entry> bySeq;
  std::vector<std::pair<QString, std::uint64_t>> byPath;
  std::uint64_t next = next_;
  for (auto& [path, bytes] : set) {
    std::uint64_t seq = 0;
    // Being erased costs a path its old place even if set brings it back. With a at 0, b at 1 and
    // next_ 2, erasing a and setting a and c gives them 2 and 3: the order becomes b, a, c.
    if (const std::uint64_t* kept = byPath_.find(path); kept && !isGone(path)) {
      seq = *kept;
    } else if (const auto it = fresh.constFind(path); it != fresh.cend()) {
      // A path repeated in set shares one number, so it is added to byPath just once.
      seq = *it;
    } else {
      seq = next++;
      fresh.insert(path, seq);
      byPath.emplace_back(path, seq);
    }
    bySeq.emplace_back(seq, Entry(path, std::move(bytes)));
  }
  EntryMap out;
  out.bySeq_ = bySeq_.updated(std::move(goneSeqs), std::move(bySeq));
  out.byPath_ = byPath_.updated(std::move(gone), std::move(byPath));
  out.next_ = next;
  return out;
}

bool EntryMap::operator==(const EntryMap& other) const {
  if (bySeq_.sharesWith(other.bySeq_)) return true;
  if (size() != other.size()) return false;
  // Paths are unique and the sizes match, so finding each path in other is enough.
  for (const auto& [path, bytes] : *this) {
    const QByteArray* theirs = other.find(path);
    if (!theirs || *theirs != bytes) return false;
  }
  return true;
}

std::size_t EntryMap::hash() const {
  // Order-independent, like equality.
  std::size_t sum = size();
  for (const auto& [path, bytes] : *this) sum += hashCombine(qHash(path), qHash(bytes));
  return sum;
}

QString EntryMap::toString() const {
  QString out = QStringLiteral("{");
  bool first = true;
  for (const auto& [path, bytes] : *this) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += path;
    out += u": ";
    appendValue(out, bytes);
  }
  return out + u'}';
}

EntryMap readEntryMap(const json::In& value, std::string_view key) {
  if (!value.isObject()) json::throwTypeError(value, key, "an object");
  EntryMap map;
  for (json::ObjectCursor cursor(value); cursor.next();) {
    const auto k = cursor.key();
    map = map.inserted(QString::fromUtf8(k.data(), qsizetype(k.size())), json::readBytes(cursor.value(), k));
  }
  return map;
}

void writeEntryMap(JsonWriter& writer, const EntryMap& map) {
  writer.beginObject();
  for (const auto& [path, bytes] : map) {
    writer.key(path);
    json::write(writer, bytes);
  }
  writer.endObject();
}

}  // namespace quillet
