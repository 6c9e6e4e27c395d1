#pragma once

// CountedRef<T>: holds one counted reference to a component-model object and
// releases it when the holder goes out of scope, is reset or is assigned, so
// no path that leaves early forgets a release() or releases twice.
//
// A holder either adopts a reference the caller already owns (the answer of
// queryInterface, requestInterface or a host call that hands one over) or
// shares a borrowed pointer by taking a reference of its own. detach() hands
// the reference on without releasing it.

#include <utility>

#include "com/fuid.h"
#include "com/funknown.h"

namespace Corvalune {

template <class T>
class CountedRef {
 public:
  CountedRef() = default;
  CountedRef(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): a null holder

  // Takes over a reference the caller owns; null holds nothing.
  static CountedRef adopt(T* object) { return CountedRef(object); }
  // Takes a reference of its own to a borrowed pointer.
  static CountedRef share(T* object) {
    if (object != nullptr) object->addRef();
    return CountedRef(object);
  }

  CountedRef(const CountedRef& other) : object_(other.object_) {
    if (object_ != nullptr) object_->addRef();
  }
  CountedRef(CountedRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  CountedRef& operator=(CountedRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~CountedRef() { release(); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Releases the reference now; the holder is null afterwards.
  void release() {
    T* object = object_;
    object_ = nullptr;
    if (object != nullptr) object->release();
  }

  // Hands the reference to the caller, who releases it; the holder is null.
  [[nodiscard]] T* detach() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

  // For an out parameter that answers a counted reference: releases what is
  // held and gives the address to write the new reference to.
  T** put() {
    release();
    return &object_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }

 private:
  explicit CountedRef(T* object) : object_(object) {}

  T* object_ = nullptr;
};

// The object's interface `iid` as a held reference, or null (also for a null
// object). A refusal hands nothing over, whatever it left in the out pointer.
template <class Interface>
CountedRef<Interface> queryRef(FUnknown* object, const FUID& iid) {
  CountedRef<Interface> answer;
  if (object == nullptr) return answer;
  if (object->queryInterface(iid.bytes(), answer.putVoid()) != kResultOk) {
    static_cast<void>(answer.detach());
  }
  return answer;
}

}  // namespace Corvalune
