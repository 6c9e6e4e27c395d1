#pragma once

// FUnknown: the root of every interface. Its identifier and layout are those of
// the Component Object Model's root interface, so the host and the module can
// exchange interface pointers directly. Interfaces have no virtual destructor:
// their tables hold exactly the listed operations.

#include "com/fuid.h"
#include "com/types.h"

namespace Corvalune {

extern const FUID IID_FUnknown;  // {00000000-0000-0000-C000-000000000046}
class FUnknown {
 public:
  // [any thread] 0: compares the identifier with the class's list; on a match
  // adds a reference and writes the interface, else writes null and answers
  // kNoInterface.
  virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
  // [any thread] 1: the count after the increment.
  virtual uint32 PLUGIN_API addRef() = 0;
  // [any thread] 2: the count after the decrement; 0 when the object is gone.
  virtual uint32 PLUGIN_API release() = 0;

 protected:
  ~FUnknown() = default;
};

// InterfaceTraits<I>: the identifier of interface I and the interface it
// extends (Base), so that a table answers for its own interface and every
// one below it. Specialised beside each interface that a module class
// implements, through InterfaceOf.
template <class Interface>
struct InterfaceTraits;

template <>
struct InterfaceTraits<FUnknown> {
  static const FUID& iid() { return IID_FUnknown; }
};

template <class Extended, const FUID& identifier>
struct InterfaceOf {
  using Base = Extended;
  static const FUID& iid() { return identifier; }
};

}  // namespace Corvalune
