#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillet {

// An immutable list shared between copies. Copying is O(1).
//
// A list built from a vector keeps it as one flat block, so reading it costs
// what reading the vector would. The first change splits a large block into
// a balanced tree of small blocks (all blocks at the same depth, each inner
// node knowing how many elements lie below each child); every change after
// that copies only the path from the root to the block it touches, so a page
// of 100,000 elements takes a new one in O(log n) and every older version
// stays valid, sharing all the blocks it did not lose.
template <class T>
class List {
  struct Node;
  using Ptr = std::shared_ptr<const Node>;

  // Block and fan-out sizes: small blocks keep a path copy cheap, a wide
  // fan-out keeps the tree shallow (three levels for 100,000 elements).
  static constexpr std::size_t kBlock = 32;
  static constexpr std::size_t kFanOut = 32;

  // A block (height 0) or an inner node; a flat list of ten points costs
  // one small block, not the bookkeeping of a tree.
  struct Node {
    int height = 0;
    std::size_t size = 0;
    bool leaf() const { return height == 0; }
  };
  struct Block : Node {
    std::vector<T> items;
  };
  struct Inner : Node {
    std::vector<Ptr> children;
    std::vector<std::size_t> ends;  // elements up to and including each child
    // The whole list as one vector, built once if someone asks for it (vec()).
    mutable std::once_flag flatOnce;
    mutable std::vector<T> flat;
  };
  static const Block& block(const Node* n) { return *static_cast<const Block*>(n); }
  static const Inner& inner(const Node* n) { return *static_cast<const Inner*>(n); }

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;

  // Random access by position; it remembers the block it last read, so a walk
  // in order reads each block with one descent. Valid while any list sharing
  // the iterated version lives.
  class const_iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using pointer = const T*;
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;

    const_iterator() = default;

    reference operator*() const {
      if (index_ < lo_ || index_ >= hi_) locate();
      return base_[index_ - lo_];
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    const_iterator& operator--() {
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --index_;
      return before;
    }
    const_iterator& operator+=(difference_type n) {
      index_ = std::size_t(difference_type(index_) + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return difference_type(a.index_) - difference_type(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

   private:
    friend class List;
    const_iterator(const Node* root, std::size_t index) : root_(root), index_(index) {
      if (root_ && root_->leaf()) {
        base_ = block(root_).items.data();
        hi_ = block(root_).items.size();
      }
    }
    void locate() const {
      std::size_t start = 0;
      const Block& leaf = List::blockAt(root_, index_, start);
      base_ = leaf.items.data();
      lo_ = start;
      hi_ = start + leaf.items.size();
    }

    const Node* root_ = nullptr;
    std::size_t index_ = 0;
    mutable const T* base_ = nullptr;
    mutable std::size_t lo_ = 0;
    mutable std::size_t hi_ = 0;
  };
  using iterator = const_iterator;

  List() = default;
  List(std::initializer_list<T> items) : List(std::vector<T>(items)) {}
  explicit List(std::vector<T> items) : d_(makeBlock(std::move(items))) {}
  template <class It>
  List(It first, It last) : List(std::vector<T>(first, last)) {}
  // A list built as a tree of small blocks from the start, for lists that
  // are changed soon after: their first change then copies one small block,
  // not the whole vector.
  static List chunked(std::vector<T> items) {
    if (items.size() <= 2 * kBlock) return List(std::move(items));
    std::vector<Ptr> top = blocks(std::move(items));
    while (top.size() > 1) top = inners(std::move(top));
    return List(std::move(top.front()));
  }

  std::size_t size() const { return d_ ? d_->size : 0; }
  bool empty() const { return !d_; }
  const T& operator[](std::size_t i) const {
    if (d_->leaf()) return block(d_.get()).items[i];
    std::size_t start = 0;
    return blockAt(d_.get(), i, start).items[i - start];
  }
  const T& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("List::at");
    return (*this)[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(d_.get(), 0); }
  const_iterator end() const { return const_iterator(d_.get(), size()); }

  // The elements as one vector. A flat list hands out its own; a list that
  // has been changed builds the vector once and keeps it with this version.
  const std::vector<T>& vec() const {
    if (!d_) return emptyVector();
    if (d_->leaf()) return block(d_.get()).items;
    const Inner& root = inner(d_.get());
    std::call_once(root.flatOnce, [&] { root.flat = toVector(); });
    return root.flat;
  }

  // A changed copy; the receiver stays as it is.
  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    forEachBlock(d_.get(), [&](const Block& b) { out.insert(out.end(), b.items.begin(), b.items.end()); });
    return out;
  }
  List appended(T item) const { return inserted(size(), std::move(item)); }
  List appended(const List& more) const {
    if (more.empty()) return *this;
    if (empty()) return more;
    return insertedAll(size(), more.toVector());
  }
  // item placed before position i (i == size() appends).
  List inserted(std::size_t i, T item) const {
    if (i > size()) throw std::out_of_range("List::inserted");
    if (!d_) return List(std::vector<T>{std::move(item)});
    return edited(i, [&](std::vector<T>& items, std::size_t at) { items.insert(items.begin() + at, std::move(item)); });
  }
  List insertedAll(std::size_t i, std::vector<T> more) const {
    if (i > size()) throw std::out_of_range("List::insertedAll");
    if (more.empty()) return *this;
    if (!d_) return List(std::move(more));
    return edited(i, [&](std::vector<T>& items, std::size_t at) {
      items.insert(items.begin() + at, std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    });
  }
  List replaced(std::size_t i, T item) const {
    if (i >= size()) throw std::out_of_range("List::replaced");
    return edited(i, [&](std::vector<T>& items, std::size_t at) { items[at] = std::move(item); });
  }
  List removed(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("List::removed");
    return edited(i, [](std::vector<T>& items, std::size_t at) { items.erase(items.begin() + at); });
  }

  // Same storage: equal without looking at the elements.
  bool sharesWith(const List& other) const { return d_ == other.d_; }

  // Element by element in order, skipping blocks both lists share, so two
  // versions that differ in one place compare in O(n / block size).
  template <class Eq>
  bool equals(const List& other, Eq eq) const {
    if (d_ == other.d_) return true;
    if (size() != other.size()) return false;
    BlockCursor a(d_.get()), b(other.d_.get());
    const Block* x = a.next();
    const Block* y = b.next();
    std::size_t i = 0, j = 0;
    while (x && y) {
      if (i == 0 && j == 0 && x == y) {
        x = a.next();
        y = b.next();
        continue;
      }
      const std::size_t n = std::min(x->items.size() - i, y->items.size() - j);
      for (std::size_t k = 0; k < n; ++k)
        if (!eq(x->items[i + k], y->items[j + k])) return false;
      i += n;
      j += n;
      if (i == x->items.size()) x = a.next(), i = 0;
      if (j == y->items.size()) y = b.next(), j = 0;
    }
    return true;
  }

  // How many leading elements the two lists have in common, skipping the
  // blocks they share at the same position.
  template <class Eq>
  std::size_t commonPrefix(const List& other, Eq eq) const {
    if (d_ == other.d_) return size();
    BlockCursor a(d_.get()), b(other.d_.get());
    const Block* x = a.next();
    const Block* y = b.next();
    std::size_t i = 0, j = 0, same = 0;
    while (x && y) {
      if (i == 0 && j == 0 && x == y) {
        same += x->items.size();
        x = a.next();
        y = b.next();
        continue;
      }
      const std::size_t n = std::min(x->items.size() - i, y->items.size() - j);
      for (std::size_t k = 0; k < n; ++k)
        if (!eq(x->items[i + k], y->items[j + k])) return same + k;
      same += n;
      i += n;
      j += n;
      if (i == x->items.size()) x = a.next(), i = 0;
      if (j == y->items.size()) y = b.next(), j = 0;
    }
    return same;
  }

  // How many of the elements sit in blocks this list does not share with
  // `older`: what keeping both costs beyond keeping `older`. Walks only the
  // paths the two versions do not share.
  std::size_t unsharedWith(const List& older) const { return unshared(d_.get(), older.d_.get()); }

  // Tree depth below the root (0 for a flat list); for tests of the balance.
  int depth() const { return d_ ? d_->height : 0; }

 private:
  explicit List(Ptr root) : d_(std::move(root)) {}

  static Ptr makeBlock(std::vector<T> items) {
    if (items.empty()) return nullptr;
    auto node = std::make_shared<Block>();
    node->size = items.size();
    node->items = std::move(items);
    return node;
  }
  static Ptr makeInner(std::vector<Ptr> children) {
    auto node = std::make_shared<Inner>();
    node->height = children.front()->height + 1;
    node->ends.reserve(children.size());
    for (const auto& child : children) {
      node->size += child->size;
      node->ends.push_back(node->size);
    }
    node->children = std::move(children);
    return node;
  }

  // Even pieces of at most `limit`; one piece up to twice the limit, so a
  // block that grows by one does not split into a full and a tiny one.
  template <class V>
  static std::vector<std::vector<V>> pieces(std::vector<V> all, std::size_t limit) {
    std::vector<std::vector<V>> out;
    if (all.size() <= 2 * limit) {
      if (!all.empty()) out.push_back(std::move(all));
      return out;
    }
    const std::size_t count = (all.size() + limit - 1) / limit;
    std::size_t from = 0;
    for (std::size_t p = 0; p < count; ++p) {
      const std::size_t to = all.size() * (p + 1) / count;
      out.emplace_back(std::make_move_iterator(all.begin() + from), std::make_move_iterator(all.begin() + to));
      from = to;
    }
    return out;
  }
  static std::vector<Ptr> blocks(std::vector<T> items) {
    std::vector<Ptr> out;
    for (auto& piece : pieces(std::move(items), kBlock)) out.push_back(makeBlock(std::move(piece)));
    return out;
  }
  static std::vector<Ptr> inners(std::vector<Ptr> children) {
    std::vector<Ptr> out;
    for (auto& piece : pieces(std::move(children), kFanOut)) out.push_back(makeInner(std::move(piece)));
    return out;
  }

  // The nodes that replace `node` after fn changed the block holding
  // position i (given the block's items and the position within it).
  template <class Fn>
  static std::vector<Ptr> edit(const Node& node, std::size_t i, Fn& fn) {
    if (node.leaf()) {
      std::vector<T> items = block(&node).items;
      fn(items, i);
      return blocks(std::move(items));
    }
    const Inner& in = inner(&node);
    std::size_t k = std::size_t(std::upper_bound(in.ends.begin(), in.ends.end(), i) - in.ends.begin());
    if (k == in.children.size()) --k;  // appending: the last child takes it
    const std::size_t start = k ? in.ends[k - 1] : 0;
    std::vector<Ptr> replacement = edit(*in.children[k], i - start, fn);
    std::vector<Ptr> children;
    children.reserve(in.children.size() + replacement.size());
    children.insert(children.end(), in.children.begin(), in.children.begin() + k);
    const std::size_t at = children.size();
    children.insert(children.end(), replacement.begin(), replacement.end());
    children.insert(children.end(), in.children.begin() + k + 1, in.children.end());
    // A block left nearly empty by removals joins a neighbour.
    if (replacement.size() == 1 && replacement[0]->leaf() && replacement[0]->size < kBlock / 4 && children.size() > 1) {
      const std::size_t left = at > 0 ? at - 1 : at;
      std::vector<T> joined = block(children[left].get()).items;
      const auto& next = block(children[left + 1].get()).items;
      joined.insert(joined.end(), next.begin(), next.end());
      std::vector<Ptr> merged = blocks(std::move(joined));
      children.erase(children.begin() + left, children.begin() + left + 2);
      children.insert(children.begin() + left, merged.begin(), merged.end());
    }
    if (children.empty()) return {};
    return inners(std::move(children));
  }

  template <class Fn>
  List edited(std::size_t i, Fn fn) const {
    std::vector<Ptr> top = edit(*d_, i, fn);
    while (top.size() > 1) top = inners(std::move(top));
    if (top.empty()) return List();
    Ptr root = std::move(top.front());
    while (!root->leaf() && inner(root.get()).children.size() == 1) root = inner(root.get()).children.front();
    return List(std::move(root));
  }

  static const Block& blockAt(const Node* node, std::size_t i, std::size_t& start) {
    start = 0;
    while (!node->leaf()) {
      const Inner& in = inner(node);
      const std::size_t k = std::size_t(std::upper_bound(in.ends.begin(), in.ends.end(), i) - in.ends.begin());
      if (k) start += in.ends[k - 1], i -= in.ends[k - 1];
      node = in.children[std::min(k, in.children.size() - 1)].get();
    }
    return block(node);
  }

  static std::size_t unshared(const Node* a, const Node* b) {
    if (!a || a == b) return 0;
    if (a->leaf() || !b) return a->size;
    const Inner& ia = inner(a);
    // b lower: after a root split, b's children are spread over a's.
    if (b->height < a->height) {
      std::size_t n = 0;
      for (const auto& child : ia.children) n += unshared(child.get(), b);
      return n;
    }
    const Inner& ib = inner(b);
    if (b->height > a->height) return unshared(a, ib.children.front().get());
    std::size_t n = 0;
    for (std::size_t k = 0; k < ia.children.size(); ++k) {
      const Node* child = ia.children[k].get();
      if (std::find_if(ib.children.begin(), ib.children.end(), [&](const Ptr& p) { return p.get() == child; }) !=
          ib.children.end())
        continue;
      n += unshared(child, ib.children[std::min(k, ib.children.size() - 1)].get());
    }
    return n;
  }

  template <class Fn>
  static void forEachBlock(const Node* node, Fn&& fn) {
    if (!node) return;
    if (node->leaf()) return fn(block(node));
    for (const auto& child : inner(node).children) forEachBlock(child.get(), fn);
  }

  // The blocks of a tree from left to right.
  class BlockCursor {
   public:
    explicit BlockCursor(const Node* root) {
      if (root) stack_.push_back(root);
    }
    const Block* next() {
      while (!stack_.empty()) {
        const Node* n = stack_.back();
        stack_.pop_back();
        if (n->leaf()) return &block(n);
        const auto& children = inner(n).children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack_.push_back(it->get());
      }
      return nullptr;
    }

   private:
    std::vector<const Node*> stack_;
  };

  static const std::vector<T>& emptyVector() {
    static const std::vector<T> empty;
    return empty;
  }
  Ptr d_;
};

}  // namespace quillet
