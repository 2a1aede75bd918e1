/*
 * Keeps four persistent maps in step: page order by key, stems and names each paired with that
 * key, and a count for each number used as a name. A lookup by text finds the key in the stem or
 * name map and then reads the stem from the order map, so a change must reach all of them with the
 * same key. Changes return a new index and leave the old one valid.
 */
#include <quillet_api/models/document/page_index.h>

#include <limits>
#include <map>

namespace quillet {

namespace {

// k when name is exactly "<k>" with k from 1 on.
std::optional<std::int64_t> numberName(const QString& name) {
  // Eighteen digits always fit in 64 bits, so the conversion cannot overflow. Refusing a leading
  // zero gives each number one spelling: "7" counts, "07" and "0" do not.
  if (name.isEmpty() || name.size() > 18 || name[0] == u'0') return std::nullopt;
  for (const QChar c : name)
    if (c < u'0' || c > u'9') return std::nullopt;
  return name.toLongLong();
}

PageStem stemAt(const PageIndex::Key& key, const QString& stem) {
  PageStem page = PageStem::parse(stem);
  page.index = key.index;
  return page;
}

}  // namespace

std::vector<PageStem> PageIndex::pages() const {
  std::vector<PageStem> out;
  out.reserve(size());
  for (const auto& [key, stem] : order_) out.push_back(stemAt(key, stem));
  return out;
}

std::vector<PageStem> PageIndex::pagesFrom(std::int64_t index) const {
  std::vector<PageStem> out;
  // Place 0 is the lowest, so this key comes before or at the first page with that index, and
  // pages sharing the index are all included.
  out.reserve(order_.size() - order_.countLess(Key{index, 0}));
  for (auto it = order_.lowerBound(Key{index, 0}); it != order_.end(); ++it)
    out.push_back(stemAt(it->first, it->second));
  return out;
}

std::optional<PageStem> PageIndex::first() const {
  if (order_.empty()) return std::nullopt;
  const auto& [key, stem] = order_.front();
  return stemAt(key, stem);
}

std::optional<PageStem> PageIndex::firstOf(const PersistentMap<Named, bool>& map, const QString& text,
                                           const PersistentMap<Key, QString>& order) {
  // The lowest possible key puts the search at the first entry with this text. If "Notes" is the
  // name of pages 4 and 1, page 1 is found.
  const auto it = map.lowerBound(Named(text, Key{std::numeric_limits<std::int64_t>::min(), 0}));
  // When the text is absent, the search stops at the next greater text or at the end.
  if (it == map.end() || it->first.first != text) return std::nullopt;
  const Key& key = it->first.second;
  // Dereferenced without a check: each key in the stem and name maps must also be in the order
  // map.
  return stemAt(key, *order.find(key));
}

std::optional<PageStem> PageIndex::withStem(const QString& stem) const { return firstOf(stems_, stem, order_); }

std::optional<PageStem> PageIndex::withName(const QString& name) const { return firstOf(names_, name, order_); }

std::int64_t PageIndex::firstFreeNumber() const {
  // The numbers are distinct and from 1 on: the one of rank r is r + 1 up
  // to the first gap.
  const std::size_t taken = numbers_.countLeading(
      [](const auto& entry, std::size_t rank) { return entry.first == std::int64_t(rank) + 1; });
  return std::int64_t(taken) + 1;
}

// The key must not be in the index yet, since the count of a number name goes up without a test
// for that. Pages may share an index as long as their places differ.
PageIndex PageIndex::inserted(const QString& stem, std::uint64_t place) const {
  const PageStem page = PageStem::parse(stem);
  const Key key{page.index, place};
  PageIndex out = *this;
  out.order_ = order_.inserted(key, stem);
  out.stems_ = stems_.inserted(Named(stem, key), true);
  out.names_ = names_.inserted(Named(page.name, key), true);
  if (const auto k = numberName(page.name)) {
    const std::size_t* count = numbers_.find(*k);
    out.numbers_ = numbers_.inserted(*k, count ? *count + 1 : 1);
  }
  return out;
}

PageIndex PageIndex::erased(const QString& stem, std::uint64_t place) const {
  const PageStem page = PageStem::parse(stem);
  const Key key{page.index, place};
  // Leaving here for an unknown page keeps the count of its number name from being lowered.
  if (!order_.contains(key)) return *this;
  PageIndex out = *this;
  out.order_ = order_.erased(key);
  out.stems_ = stems_.erased(Named(stem, key));
  out.names_ = names_.erased(Named(page.name, key));
  if (const auto k = numberName(page.name)) {
    const std::size_t* count = numbers_.find(*k);
    // The last page with a number removes the entry rather than storing 0, because firstFreeNumber
    // looks at which numbers are present, not at their counts.
    out.numbers_ = (count && *count > 1) ? numbers_.inserted(*k, *count - 1) : numbers_.erased(*k);
  }
  return out;
}

PageIndex PageIndex::updated(const std::vector<Placed>& gone, const std::vector<Placed>& added) const {
  std::vector<Key> orderGone;
  std::vector<Named> stemsGone, namesGone;
  std::vector<PersistentMap<Key, QString>::Entry> orderIn;
  std::vector<PersistentMap<Named, bool>::Entry> stemsIn, namesIn;
  // Changes are summed before they are applied: renumbering "1.3" to "2.3" takes one from the name
  // 3 and adds one, which leaves its count as it was.
  std::map<std::int64_t, std::int64_t> counted;  // number name to change of its count
  orderGone.reserve(gone.size());
  stemsGone.reserve(gone.size());
  namesGone.reserve(gone.size());
  orderIn.reserve(added.size());
  stemsIn.reserve(added.size());
  namesIn.reserve(added.size());
  for (const auto& [stem, place] : gone) {
    const PageStem page = PageStem::parse(stem);
    const Key key{page.index, place};
    if (!order_.contains(key)) continue;
    orderGone.push_back(key);
    stemsGone.emplace_back(stem, key);
    namesGone.emplace_back(page.name, key);
    if (const auto k = numberName(page.name)) --counted[*k];
  }
  for (const auto& [stem, place] : added) {
    const PageStem page = PageStem::parse(stem);
    const Key key{page.index, place};
    orderIn.emplace_back(key, stem);
    stemsIn.emplace_back(Named(stem, key), true);
    namesIn.emplace_back(Named(page.name, key), true);
    if (const auto k = numberName(page.name)) ++counted[*k];
  }
  std::vector<std::int64_t> numbersGone;
  std::vector<PersistentMap<std::int64_t, std::size_t>::Entry> numbersIn;
  for (const auto& [k, change] : counted) {
    const std::size_t* count = numbers_.find(k);
    // Signed, because the change may be negative: a count of 2 with a change of -2 gives 0, and
    // the number is dropped.
    const std::int64_t now = std::int64_t(count ? *count : 0) + change;
    if (now > 0)
      numbersIn.emplace_back(k, std::size_t(now));
    else if (count)
      numbersGone.push_back(k);
  }
  PageIndex out;
  out.order_ = order_.updated(std::move(orderGone), std::move(orderIn));
  out.stems_ = stems_.updated(std::move(stemsGone), std::move(stemsIn));
  out.names_ = names_.updated(std::move(namesGone), std::move(namesIn));
  out.numbers_ = numbers_.updated(std::move(numbersGone), std::move(numbersIn));
  return out;
}

}  // namespace quillet
