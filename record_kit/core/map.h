#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace quillet {

// An immutable map from strings to values that keeps the order in which its
// entries were given (so JSON written from it reads as it was), shared
// between copies. Equality ignores that order.
template <class V>
class Map {
 public:
  using Entry = std::pair<QString, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  Map() = default;
  // Later entries with a key already present replace the earlier value in place.
  explicit Map(std::vector<Entry> entries) {
    std::vector<Entry> unique;
    unique.reserve(entries.size());
    if (entries.size() > 16) {
      // Large maps (an archive overlay, say) index their keys, so building one stays linear.
      QHash<QString, std::size_t> index;
      index.reserve(qsizetype(entries.size()));
      for (auto& e : entries) {
        const auto it = index.constFind(e.first);
        if (it != index.constEnd()) {
          unique[*it].second = std::move(e.second);
        } else {
          index.insert(e.first, unique.size());
          unique.push_back(std::move(e));
        }
      }
    } else {
      for (auto& e : entries) {
        bool replaced = false;
        for (auto& u : unique) {
          if (u.first == e.first) {
            u.second = std::move(e.second);
            replaced = true;
            break;
          }
        }
        if (!replaced) unique.push_back(std::move(e));
      }
    }
    if (!unique.empty()) d_ = std::make_shared<const std::vector<Entry>>(std::move(unique));
  }
  Map(std::initializer_list<Entry> entries) : Map(std::vector<Entry>(entries)) {}
  // For entries whose keys the caller knows to be distinct: no check, no copy.
  static Map fromUniqueEntries(std::vector<Entry> entries) {
    Map map;
    if (!entries.empty()) map.d_ = std::make_shared<const std::vector<Entry>>(std::move(entries));
    return map;
  }

  std::size_t size() const { return d_ ? d_->size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return entries().begin(); }
  const_iterator end() const { return entries().end(); }
  const std::vector<Entry>& entries() const { return d_ ? *d_ : emptyEntries(); }

  const V* find(const QString& key) const {
    for (const auto& e : entries())
      if (e.first == key) return &e.second;
    return nullptr;
  }
  bool contains(const QString& key) const { return find(key) != nullptr; }

  Map inserted(QString key, V value) const {
    auto v = entries();
    v.emplace_back(std::move(key), std::move(value));
    return Map(std::move(v));
  }
  Map removed(const QString& key) const {
    std::vector<Entry> v;
    for (const auto& e : entries())
      if (e.first != key) v.push_back(e);
    return Map(std::move(v));
  }

  bool sharesWith(const Map& other) const { return d_ == other.d_; }

 private:
  static const std::vector<Entry>& emptyEntries() {
    static const std::vector<Entry> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<Entry>> d_;
};

}  // namespace quillet
