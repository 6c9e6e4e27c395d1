#pragma once

// Creating the module's classes through a class factory, as a host does: the
// one helper that every test uses to make a class it needs. A factory that
// does not create the class fails the running test with the class's name and
// the answer, and the helper answers null.

#include <gtest/gtest.h>

#include "host/plugin_factory_interfaces.h"
#include "module/plugin_factory.h"
#include "simhost/core/sim_host.h"

namespace Corvalune::Test {

// A new object of class `classId` from `factory`, asked for `iid` (which
// `Interface` stands for); null, and a failure, when it is not created.
template <class Interface>
Interface* createThroughFactory(IPluginFactory* factory, const FUID& classId, const FUID& iid) {
  if (factory == nullptr) {
    ADD_FAILURE() << "no factory to create " << Sim::identifierName(classId.bytes());
    return nullptr;
  }
  void* object = nullptr;
  const tresult result = factory->createObject(classId.bytes(), iid.bytes(), &object);
  if (result == kResultOk && object != nullptr) return static_cast<Interface*>(object);
  ADD_FAILURE() << "the factory did not create " << Sim::identifierName(classId.bytes()) << " as "
                << Sim::identifierName(iid.bytes()) << ": createObject answered " << result
                << (object != nullptr ? " with an object" : " with null");
  return nullptr;
}

// The same through the module's own factory, which is released afterwards.
template <class Interface>
Interface* createThroughFactory(const FUID& classId, const FUID& iid) {
  IPluginFactory* factory = getPluginFactory();
  Interface* object = createThroughFactory<Interface>(factory, classId, iid);
  if (factory != nullptr) factory->release();
  return object;
}

}  // namespace Corvalune::Test
