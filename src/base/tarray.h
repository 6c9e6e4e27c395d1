#pragma once

// Growable containers: `TContainer` (abstract), `TArrayBase` (contiguous
// storage that grows in fixed steps), `TArray` (the concrete array) and their
// iterators `TIterator` (abstract) and `TArrayIterator`.
//
// Element access with a bad index answers the null element (a zero value of
// the element type) instead of failing; it is also what is written into slots
// that fall vacant. The array owns its block, never what the elements point
// to. No locking: an array shared between threads needs a guard around every
// operation.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "com/types.h"

namespace Corvalune {

template <class T>
class TIterator {
 public:
  TIterator() = default;
  TIterator(const TIterator&) = delete;
  TIterator& operator=(const TIterator&) = delete;

  virtual ~TIterator() = default;
  // True when the position is outside the container.
  virtual bool done() = 0;
  // The element at the position, then one step on (or back); the null
  // element when the position is outside.
  virtual const T& next() = 0;
  virtual const T& previous() = 0;
  virtual const T& current() = 0;
  virtual void first() = 0;
  virtual void last() = 0;
};

template <class T>
class TContainer {
 public:
  static constexpr int32 kDefaultGrowthStep = 10;

  TContainer(const TContainer&) = delete;
  TContainer& operator=(const TContainer&) = delete;

  virtual ~TContainer() = default;
  // A new empty container of the same kind, on the heap; null when memory is
  // short.
  virtual TContainer* newInstance() = 0;
  virtual int32 allocatedSize() { return allocatedSize_; }
  virtual int32 count() { return allocatedSize_; }
  virtual bool isEmpty() { return allocatedSize_ == 0; }
  virtual bool add(const T& value) = 0;
  virtual bool removeCurrent(TIterator<T>& iterator) = 0;
  virtual bool remove(const T& value) = 0;
  virtual bool removeAt(int32 index) = 0;
  // Empties the container and answers how many elements it held.
  virtual int32 removeAll() = 0;

  // The element at the index, or the null element when the index is negative
  // or not below the count.
  virtual const T& at(int32 index) {
    if (index < 0 || index >= count()) return nullElement_;
    TIterator<T>* iterator = newIterator();
    if (iterator == nullptr) return nullElement_;
    iterator->first();
    for (int32 i = 0; i < index; ++i) iterator->next();
    const T& element = iterator->current();
    delete iterator;
    return element;
  }

  // The first element equal to the value, or the null element.
  virtual const T& find(const T& value) {
    TIterator<T>* iterator = newIterator();
    if (iterator == nullptr) return nullElement_;
    const T* found = &nullElement_;
    for (iterator->first(); !iterator->done(); iterator->next()) {
      if (iterator->current() == value) {
        found = &iterator->current();
        break;
      }
    }
    delete iterator;
    return *found;
  }

  virtual bool contains(const T& value) { return &find(value) != &nullElement_; }

  virtual int32 countOf(const T& value) {
    TIterator<T>* iterator = newIterator();
    if (iterator == nullptr) return 0;
    int32 matches = 0;
    for (iterator->first(); !iterator->done(); iterator->next()) {
      if (iterator->current() == value) ++matches;
    }
    delete iterator;
    return matches;
  }

  // A new iterator at position 0, owned by the caller; it must not outlive
  // the container. Null when memory is short.
  virtual TIterator<T>* newIterator() = 0;
  // Where `add` puts the value.
  virtual int32 addPosition(const T& value) = 0;
  // The index of the first element equal to the value, or -1.
  virtual int32 indexOf(const T& value) = 0;

  const T& nullElement() const { return nullElement_; }
  int32 growthStep() const { return growthStep_; }
  // How many elements fit before the next growth.
  int32 allocated() const { return allocatedSize_; }

 protected:
  explicit TContainer(int32 growthStep) : growthStep_(growthStep) {}

  const T nullElement_{};
  int32 allocatedSize_ = 0;
  int32 growthStep_;
};

template <class T>
class TArrayBase : public TContainer<T> {
 public:
  ~TArrayBase() override { delete[] block_; }

  int32 count() override { return count_; }
  bool isEmpty() override { return count_ == 0; }

  bool add(const T& value) override { return insertAt(this->addPosition(value), value); }

  bool removeCurrent(TIterator<T>& iterator) override { return remove(iterator.current()); }

  bool remove(const T& value) override {
    if (isEmpty()) return false;
    const int32 index = this->indexOf(value);
    return index >= 0 && removeAt(index);
  }

  bool removeAt(int32 index) override {
    if (index < 0 || index >= count_) return false;
    for (int32 i = index; i + 1 < count_; ++i) block_[i] = block_[i + 1];
    block_[count_ - 1] = this->nullElement_;
    --count_;
    return true;
  }

  int32 removeAll() override {
    const int32 former = count_;
    for (int32 i = 0; i < count_; ++i) block_[i] = this->nullElement_;
    count_ = 0;
    return former;
  }

  const T& at(int32 index) override {
    if (index < 0 || index >= count_) return this->nullElement_;
    return block_[index];
  }

  const T& find(const T& value) override {
    const int32 index = this->indexOf(value);
    return index >= 0 ? block_[index] : this->nullElement_;
  }

  bool contains(const T& value) override { return this->indexOf(value) >= 0; }

  int32 countOf(const T& value) override {
    int32 matches = 0;
    for (int32 i = 0; i < count_; ++i) {
      if (block_[i] == value) ++matches;
    }
    return matches;
  }

  TIterator<T>* newIterator() override;

  // Inserts the value before the element at the index; an index equal to the
  // count appends. False for an index outside 0..count or when the block
  // cannot grow.
  bool insertAt(int32 index, const T& value) {
    if (index < 0 || index > count_) return false;
    // The value may be an element of this block, which growing frees.
    const T copy = value;
    if (count_ >= this->allocatedSize_) {
      const int32 step = this->growthStep_;
      if (step <= 0 || this->allocatedSize_ > std::numeric_limits<int32>::max() - step) {
        return false;
      }
      if (!resize(this->allocatedSize_ + step)) return false;
    }
    for (int32 i = count_; i > index; --i) block_[i] = block_[i - 1];
    block_[index] = copy;
    ++count_;
    return true;
  }

  // Changes the allocated size; a smaller size than the count drops the
  // elements at the end. False (nothing changed) for a negative size or when
  // memory is short.
  bool resize(int32 newSize) {
    if (newSize < 0) return false;
    if (newSize == 0) {
      this->removeAll();
      delete[] block_;
      block_ = nullptr;
      this->allocatedSize_ = 0;
      return true;
    }
    if (static_cast<std::size_t>(newSize) > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
      return false;
    }
    T* block = new (std::nothrow) T[static_cast<std::size_t>(newSize)]();
    if (block == nullptr) return false;
    if (newSize < count_) count_ = newSize;
    std::copy(block_, block_ + count_, block);
    delete[] block_;
    block_ = block;
    this->allocatedSize_ = newSize;
    return true;
  }

 protected:
  explicit TArrayBase(int32 growthStep) : TContainer<T>(growthStep) {}

  int32 count_ = 0;
  T* block_ = nullptr;
};

template <class T>
class TArray : public TArrayBase<T> {
 public:
  explicit TArray(int32 growthStep = TContainer<T>::kDefaultGrowthStep)
      : TArrayBase<T>(growthStep) {}

  TContainer<T>* newInstance() override { return new (std::nothrow) TArray(); }

  int32 addPosition(const T& value) override { return this->count_; }

  int32 indexOf(const T& value) override {
    for (int32 i = 0; i < this->count_; ++i) {
      if (this->block_[i] == value) return i;
    }
    return -1;
  }
};

template <class T>
class TArrayIterator : public TIterator<T> {
 public:
  explicit TArrayIterator(TArrayBase<T>& array) : array_(array) {}

  bool done() override { return !valid(); }

  const T& next() override {
    if (!valid()) return array_.nullElement();
    return array_.at(position_++);
  }

  const T& previous() override {
    if (!valid()) return array_.nullElement();
    return array_.at(position_--);
  }

  const T& current() override {
    if (!valid()) return array_.nullElement();
    return array_.at(position_);
  }

  void first() override { position_ = 0; }
  void last() override { position_ = array_.count() - 1; }

 private:
  bool valid() { return position_ >= 0 && position_ < array_.count(); }

  TArrayBase<T>& array_;
  int32 position_ = 0;
};

template <class T>
TIterator<T>* TArrayBase<T>::newIterator() {
  return new (std::nothrow) TArrayIterator<T>(*this);
}

}  // namespace Corvalune
