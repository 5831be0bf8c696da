// A growable list of owning pointers, in the order the elements were added.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <class T>
class OwnedList {
 public:
  OwnedList() = default;
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
  ~OwnedList() { clear(); }

  // Hands a new element to the list.
  void append(std::unique_ptr<T> element) {
    elements_.reserve(elements_.size() + 1);
    elements_.push_back(element.release());
  }
  // Frees the element at `index`; the later ones move up in order and the
  // spare storage is given back.
  void removeAt(std::size_t index) {
    T* gone = elements_[index];
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(index));
    delete gone;
    elements_.shrink_to_fit();
  }
  // Frees every element in list order and gives the storage back.
  void clear() {
    for (T* element : elements_) delete element;
    std::vector<T*>().swap(elements_);
  }

  std::size_t size() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }
  std::size_t capacity() const { return elements_.capacity(); }
  T& operator[](std::size_t index) { return *elements_[index]; }
  const T& operator[](std::size_t index) const { return *elements_[index]; }

 private:
  std::vector<T*> elements_;
};
