/*
 * Keeps entries in a vector for their order and a hash from path to position for lookup. Each path
 * occurs once, and the hash must match the vector after every change. A pointer from find holds
 * only until the next change.
 */
#include <tov_file_system/api/mock_content.h>

#include <algorithm>

namespace quillet {

const QByteArray* MockContent::find(const QString& path) const {
  const auto it = index_.constFind(path);
  return it == index_.constEnd() ? nullptr : &entries_[*it].second;
}

void MockContent::set(const QString& path, QByteArray bytes) {
  const auto it = index_.constFind(path);
  if (it != index_.constEnd()) {
    entries_[*it].second = std::move(bytes);
    return;
  }
  index_.insert(path, entries_.size());
  entries_.emplace_back(path, std::move(bytes));
}

void MockContent::remove(const QString& path, bool below) {
  // The slash keeps "/ab" from counting as below "/a".
  const QString prefix = path + u'/';
  const auto gone = [&](const Entry& e) { return e.first == path || (below && e.first.startsWith(prefix)); };
  const auto end = std::remove_if(entries_.begin(), entries_.end(), gone);
  if (end == entries_.end()) return;
  entries_.erase(end, entries_.end());
  // Erasing shifts later entries, so their stored positions are stale.
  reindex();
}

void MockContent::clear() {
  entries_.clear();
  index_.clear();
}

void MockContent::reindex() {
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.insert(entries_[i].first, i);
}

}  // namespace quillet
