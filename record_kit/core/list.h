#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quillet {

// An immutable list shared between copies. Copying is O(1); the elements can
// only be read, so a getter can hand the stored list out without a copy.
template <class T>
class List {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  List() = default;
  List(std::initializer_list<T> items) : d_(items.size() ? make(std::vector<T>(items)) : nullptr) {}
  explicit List(std::vector<T> items) : d_(items.empty() ? nullptr : make(std::move(items))) {}
  template <class It>
  List(It first, It last) : List(std::vector<T>(first, last)) {}

  std::size_t size() const { return d_ ? d_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*d_)[i]; }
  const T& at(std::size_t i) const { return vec().at(i); }
  const T& front() const { return d_->front(); }
  const T& back() const { return d_->back(); }
  const_iterator begin() const { return vec().begin(); }
  const_iterator end() const { return vec().end(); }
  const std::vector<T>& vec() const { return d_ ? *d_ : emptyVector(); }

  // A changed copy; the receiver stays as it is.
  std::vector<T> toVector() const { return vec(); }
  List appended(T item) const {
    auto v = toVector();
    v.push_back(std::move(item));
    return List(std::move(v));
  }

  // Same storage: equal without looking at the elements.
  bool sharesWith(const List& other) const { return d_ == other.d_; }

 private:
  static std::shared_ptr<const std::vector<T>> make(std::vector<T> v) {
    return std::make_shared<const std::vector<T>>(std::move(v));
  }
  static const std::vector<T>& emptyVector() {
    static const std::vector<T> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<T>> d_;
};

}  // namespace quillet
