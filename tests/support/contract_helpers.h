#pragma once

// Contract checks for the component model that report the caller's line.

#include <gtest/gtest.h>

#include "com/funknown.h"

namespace Corvalune::Test {

// The object's count, read by one addRef/release pair.
inline uint32 refCountOf(FUnknown* object) {
  object->addRef();
  return object->release();
}

#define EXPECT_REF_COUNT(object, expected) \
  EXPECT_EQ(::Corvalune::Test::refCountOf(object), static_cast<::Corvalune::uint32>(expected))

// A value no interface pointer has, stored in out pointers before a call so
// that a failure that leaves them untouched shows.
inline void* sentinel() { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5EBE5EBE)); }

}  // namespace Corvalune::Test
