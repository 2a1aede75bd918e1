#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <type_traits>
#include <memory>
#include <utility>
#include <vector>

namespace quillet {

// An immutable ordered map whose copies share their nodes: a change copies
// only the path from the root to what changed (O(log n)), so every older value
// stays valid and costs nothing extra. A balanced (AVL) tree whose nodes know
// the size of their subtree, so ranks are logarithmic too.
template <class K, class V, class Less = std::less<K>>
class PersistentMap {
 public:
  using Entry = std::pair<K, V>;

 private:
  struct Node {
    Entry entry;
    std::shared_ptr<const Node> left, right;
    int height = 1;
    std::size_t size = 1;
  };
  using Ptr = std::shared_ptr<const Node>;

 public:
  // In key order. Holds the path to its entry, so it stays valid as long as the map it came from.
  class const_iterator {
   public:
    using value_type = Entry;
    using reference = const Entry&;
    using pointer = const Entry*;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    reference operator*() const { return stack_.back()->entry; }
    pointer operator->() const { return &stack_.back()->entry; }
    const_iterator& operator++() {
      const Node* node = stack_.back();
      stack_.pop_back();
      for (const Node* n = node->right.get(); n; n = n->left.get()) stack_.push_back(n);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      if (stack_.empty() || other.stack_.empty()) return stack_.empty() == other.stack_.empty();
      return stack_.back() == other.stack_.back();
    }

   private:
    friend class PersistentMap;
    std::vector<const Node*> stack_;
  };

  PersistentMap() = default;

  // The entries as a map, in O(n): they must be in key order, no key twice.
  static PersistentMap fromSorted(std::vector<Entry> entries) {
    PersistentMap out;
    out.root_ = build(entries, 0, entries.size());
    return out;
  }

  std::size_t size() const { return sizeOf(root_); }
  // The longest path from the root, in nodes; at most about 1.44 log2(n).
  int height() const { return heightOf(root_); }
  bool empty() const { return !root_; }

  const V* find(const K& key) const {
    const Node* n = root_.get();
    while (n) {
      if (less(key, n->entry.first))
        n = n->left.get();
      else if (less(n->entry.first, key))
        n = n->right.get();
      else
        return &n->entry.second;
    }
    return nullptr;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }

  // With key set to value (replacing its value when present).
  PersistentMap inserted(const K& key, V value) const {
    PersistentMap out;
    out.root_ = insert(root_, key, std::move(value));
    return out;
  }
  // Without key; the same map when it is absent.
  PersistentMap erased(const K& key) const {
    bool removed = false;
    Ptr root = erase(root_, key, removed);
    if (!removed) return *this;
    PersistentMap out;
    out.root_ = std::move(root);
    return out;
  }

  // Without the keys in erase, then with the entries in insert set (a later
  // entry of a key wins). Many changes at once are merged with the entries and
  // the tree rebuilt, O(n + m log m), rather than paying O(log n) fresh nodes
  // for each; a few go one by one and share the rest of the tree.
  PersistentMap updated(std::vector<K> erase, std::vector<Entry> insert) const {
    // Rebuilding allocates n nodes, one by one about m log n: past a share of
    // roughly 1/8 the rebuild wins.
    if ((erase.size() + insert.size()) * 8 < size()) {
      PersistentMap out = *this;
      for (const K& key : erase) out = out.erased(key);
      for (auto& [key, value] : insert) out = out.inserted(key, std::move(value));
      return out;
    }
    // Changes often come in key order already (pages renumbered in page order).
    if (!std::is_sorted(erase.begin(), erase.end(), less)) std::sort(erase.begin(), erase.end(), less);
    const auto byKey = [](const Entry& a, const Entry& b) { return less(a.first, b.first); };
    if (!std::is_sorted(insert.begin(), insert.end(), byKey)) std::stable_sort(insert.begin(), insert.end(), byKey);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < insert.size(); ++k) {
      if (kept > 0 && !less(insert[kept - 1].first, insert[k].first)) {
        insert[kept - 1] = std::move(insert[k]);
      } else {
        if (kept != k) insert[kept] = std::move(insert[k]);
        ++kept;
      }
    }
    insert.erase(insert.begin() + std::ptrdiff_t(kept), insert.end());

    std::vector<Entry> merged;
    merged.reserve(size() + insert.size());
    auto gone = erase.begin();
    auto in = insert.begin();
    for (const Entry& entry : *this) {
      while (in != insert.end() && less(in->first, entry.first)) merged.push_back(std::move(*in++));
      if (in != insert.end() && !less(entry.first, in->first)) {
        merged.push_back(std::move(*in++));
        continue;
      }
      while (gone != erase.end() && less(*gone, entry.first)) ++gone;
      if (gone != erase.end() && !less(entry.first, *gone)) continue;
      merged.push_back(entry);
    }
    while (in != insert.end()) merged.push_back(std::move(*in++));
    return fromSorted(std::move(merged));
  }

  const_iterator begin() const {
    const_iterator it;
    for (const Node* n = root_.get(); n; n = n->left.get()) it.stack_.push_back(n);
    return it;
  }
  const_iterator end() const { return {}; }
  // The first entry whose key is not less than key.
  const_iterator lowerBound(const K& key) const {
    const_iterator it;
    for (const Node* n = root_.get(); n;) {
      if (less(n->entry.first, key)) {
        n = n->right.get();
      } else {
        it.stack_.push_back(n);
        n = n->left.get();
      }
    }
    return it;
  }
  // How many keys are less than key.
  std::size_t countLess(const K& key) const {
    std::size_t count = 0;
    for (const Node* n = root_.get(); n;) {
      if (less(n->entry.first, key)) {
        count += sizeOf(n->left) + 1;
        n = n->right.get();
      } else {
        n = n->left.get();
      }
    }
    return count;
  }
  // How many entries, in key order, hold for pred(entry, its rank from 0)
  // before the first that does not; pred must stay false once it is false.
  // One descent: O(log n).
  template <class Pred>
  std::size_t countLeading(Pred pred) const {
    std::size_t count = 0;
    for (const Node* n = root_.get(); n;) {
      const std::size_t rank = count + sizeOf(n->left);
      if (pred(n->entry, rank)) {
        count = rank + 1;
        n = n->right.get();
      } else {
        n = n->left.get();
      }
    }
    return count;
  }
  // The entry of the smallest key; the map must not be empty.
  const Entry& front() const {
    const Node* n = root_.get();
    while (n->left) n = n->left.get();
    return n->entry;
  }
  // The entry of the largest key; the map must not be empty.
  const Entry& back() const {
    const Node* n = root_.get();
    while (n->right) n = n->right.get();
    return n->entry;
  }

  // Same nodes: equal without looking at the entries.
  bool sharesWith(const PersistentMap& other) const { return root_ == other.root_; }

 private:
  static bool less(const K& a, const K& b) { return Less()(a, b); }
  static int heightOf(const Ptr& n) { return n ? n->height : 0; }
  static std::size_t sizeOf(const Ptr& n) { return n ? n->size : 0; }

  static Ptr make(Entry entry, Ptr left, Ptr right) {
    auto n = std::make_shared<Node>();
    n->height = 1 + std::max(heightOf(left), heightOf(right));
    n->size = 1 + sizeOf(left) + sizeOf(right);
    n->entry = std::move(entry);
    n->left = std::move(left);
    n->right = std::move(right);
    return n;
  }
  // A node over two subtrees whose heights differ by at most two.
  static Ptr balance(Entry entry, Ptr left, Ptr right) {
    const int hl = heightOf(left), hr = heightOf(right);
    if (hl > hr + 1) {
      if (heightOf(left->left) >= heightOf(left->right))
        return make(left->entry, left->left, make(std::move(entry), left->right, std::move(right)));
      const Node& lr = *left->right;
      return make(lr.entry, make(left->entry, left->left, lr.left), make(std::move(entry), lr.right, std::move(right)));
    }
    if (hr > hl + 1) {
      if (heightOf(right->right) >= heightOf(right->left))
        return make(right->entry, make(std::move(entry), std::move(left), right->left), right->right);
      const Node& rl = *right->left;
      return make(rl.entry, make(std::move(entry), std::move(left), rl.left),
                  make(right->entry, rl.right, right->right));
    }
    return make(std::move(entry), std::move(left), std::move(right));
  }
  // Halving keeps the two sides' heights within one, as the tree needs.
  static Ptr build(std::vector<Entry>& entries, std::size_t from, std::size_t to) {
    if (from == to) return nullptr;
    const std::size_t mid = from + (to - from) / 2;
    Ptr left = build(entries, from, mid);
    Ptr right = build(entries, mid + 1, to);
    return make(std::move(entries[mid]), std::move(left), std::move(right));
  }
  static Ptr insert(const Ptr& n, const K& key, V value) {
    if (!n) return make(Entry(key, std::move(value)), nullptr, nullptr);
    if (less(key, n->entry.first)) return balance(n->entry, insert(n->left, key, std::move(value)), n->right);
    if (less(n->entry.first, key)) return balance(n->entry, n->left, insert(n->right, key, std::move(value)));
    return make(Entry(n->entry.first, std::move(value)), n->left, n->right);
  }
  static Ptr removeFirst(const Ptr& n, Entry& first) {
    if (!n->left) {
      first = n->entry;
      return n->right;
    }
    return balance(n->entry, removeFirst(n->left, first), n->right);
  }
  static Ptr erase(const Ptr& n, const K& key, bool& removed) {
    if (!n) return n;
    if (less(key, n->entry.first)) {
      Ptr left = erase(n->left, key, removed);
      return removed ? balance(n->entry, std::move(left), n->right) : n;
    }
    if (less(n->entry.first, key)) {
      Ptr right = erase(n->right, key, removed);
      return removed ? balance(n->entry, n->left, std::move(right)) : n;
    }
    removed = true;
    if (!n->left) return n->right;
    if (!n->right) return n->left;
    Entry first;
    Ptr right = removeFirst(n->right, first);
    return balance(std::move(first), n->left, std::move(right));
  }

  Ptr root_;
};

// An iterator that shows one part of what Base points at, as get(*base) gives it.
template <class Base, auto get>
class ProjectingIterator {
 public:
  using reference = decltype(get(*std::declval<const Base&>()));
  using value_type = std::remove_cvref_t<reference>;
  using pointer = const value_type*;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::forward_iterator_tag;

  ProjectingIterator() = default;
  explicit ProjectingIterator(Base at) : at_(std::move(at)) {}
  reference operator*() const { return get(*at_); }
  pointer operator->() const { return &get(*at_); }
  ProjectingIterator& operator++() {
    ++at_;
    return *this;
  }
  bool operator==(const ProjectingIterator& other) const { return at_ == other.at_; }

 private:
  Base at_;
};

}  // namespace quillet
