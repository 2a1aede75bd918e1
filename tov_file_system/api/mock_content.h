#pragma once

// The content of the in-memory stores: bytes by path, in insertion order.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

namespace quillet {

class MockContent {
 public:
  using Entry = std::pair<QString, QByteArray>;

  const QByteArray* find(const QString& path) const;
  bool contains(const QString& path) const { return index_.contains(path); }
  // Replaces the bytes in place, or appends a new entry.
  void set(const QString& path, QByteArray bytes);
  // Removes the path and, with below, every path under path + "/".
  void remove(const QString& path, bool below = false);
  void clear();
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void reindex();
  std::vector<Entry> entries_;
  QHash<QString, std::size_t> index_;
};

}  // namespace quillet
