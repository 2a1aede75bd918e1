#pragma once

#include <quillet_api/models/document/page_stem.h>

#include <record_kit/core/persistent_map.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

// The pages of a document in page order, kept beside its archive so that
// finding, adding, removing and moving a page costs O(log n) instead of a
// listing and a sort. Immutable and shared between copies like the rest of
// the document: a change copies only the paths to what changed.
class PageIndex {
 public:
  // Where a page stands: by its index, then by its entry's place in the listing.
  struct Key {
    std::int64_t index = 0;
    std::uint64_t place = 0;
    auto operator<=>(const Key&) const = default;
  };

  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }

  // The pages in page order.
  std::vector<PageStem> pages() const;
  // The pages whose index is at least index, in page order.
  std::vector<PageStem> pagesFrom(std::int64_t index) const;
  std::optional<PageStem> first() const;

  // The first page in page order with exactly that stem, or that name.
  std::optional<PageStem> withStem(const QString& stem) const;
  std::optional<PageStem> withName(const QString& name) const;
  bool hasStem(const QString& stem) const { return withStem(stem).has_value(); }
  bool hasName(const QString& name) const { return withName(name).has_value(); }
  // The smallest k from 1 on that no page has as its name "<k>".
  std::int64_t firstFreeNumber() const;

  PageIndex inserted(const QString& stem, std::uint64_t place) const;
  PageIndex erased(const QString& stem, std::uint64_t place) const;
  // A stem with its entry's place.
  using Placed = std::pair<QString, std::uint64_t>;
  // Without the pages in gone (each at most once), then with those in added:
  // what erased and inserted one by one give, in one rebuild when many change.
  PageIndex updated(const std::vector<Placed>& gone, const std::vector<Placed>& added) const;

 private:
  using Named = std::pair<QString, Key>;
  static std::optional<PageStem> firstOf(const PersistentMap<Named, bool>& map, const QString& text,
                                         const PersistentMap<Key, QString>& order);

  PersistentMap<Key, QString> order_;
  PersistentMap<Named, bool> stems_;
  PersistentMap<Named, bool> names_;
  // Pages named by a number "<k>" (k from 1), with how many have each.
  PersistentMap<std::int64_t, std::size_t> numbers_;
};

}  // namespace quillet
