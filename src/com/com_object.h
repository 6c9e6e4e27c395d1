#pragma once

// ComObject<Class, Primary, Extra...>: the component-model plumbing of a
// class that implements the interface Primary and, each in a table of its
// own, the interfaces Extra. The class derives from it and declares only its
// behaviour:
//
//   class QJ412_Detect : public ComObject<QJ412_Detect, IPluginBase, IDetector>
//
// - queryInterface compares the identifier with the tables in the order
//   listed, each table with its own interface and every interface it
//   extends; FUnknown is answered by the primary table. A match adds a
//   reference and writes that table; an unknown identifier writes null and
//   answers kNoInterface; a null out pointer answers kInvalidArgument.
// - One atomic reference count for all tables, 1 at creation; release
//   deletes the object as a Class when the count drops from 1.
// - The tables of Extra reach the same three functions through the
//   compiler's this-adjusting entries, so positions 0 to 2 of every table
//   forward to the one object.
//
// The template adds no virtual function, not even a destructor: every table
// holds exactly its interface's positions, plus whatever the class itself
// declares after them, as a hand-written class would. The deletion goes
// through Class, so a Class with further derived classes declares its
// destructor virtual.

#include <atomic>
#include <type_traits>

#include "com/funknown.h"

namespace Corvalune {

template <class Class, class Primary, class... Extra>
class ComObject : public Primary, public Extra... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // [any thread]
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (obj == nullptr) return kInvalidArgument;
    // The first table that answers, in the order listed.
    void* answer = tableFor<Primary>(iid);
    ((answer = answer != nullptr ? answer : tableFor<Extra>(iid)), ...);
    if (answer == nullptr) {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    *obj = answer;
    return kResultOk;
  }

  // [any thread] The count after the increment.
  uint32 PLUGIN_API addRef() override { return static_cast<uint32>(refCount_.fetch_add(1) + 1); }

  // [any thread] The count after the decrement; 0 when the object is gone.
  uint32 PLUGIN_API release() override {
    const int32 before = refCount_.fetch_sub(1);
    if (before == 1) {
      delete static_cast<Class*>(this);
      return 0;
    }
    return static_cast<uint32>(before - 1);
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  // Whether interface I, or one that it extends, has the identifier.
  template <class I>
  static bool answers(const TUID iid) {
    if (InterfaceTraits<I>::iid().matches(iid)) return true;
    if constexpr (requires { typename InterfaceTraits<I>::Base; }) {
      using Base = typename InterfaceTraits<I>::Base;
      static_assert(std::is_base_of_v<Base, I>, "an interface's Base must be the one it extends");
      return answers<Base>(iid);
    } else {
      return false;
    }
  }

  // The table of interface Table when it answers the identifier, else null.
  template <class Table>
  void* tableFor(const TUID iid) {
    return answers<Table>(iid) ? static_cast<Table*>(this) : nullptr;
  }

  std::atomic<int32> refCount_{1};
};

}  // namespace Corvalune
