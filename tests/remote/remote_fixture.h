#pragma once

// A remote-device object made by the module's factory, with a simulated host
// whose root is published as the module-wide host root for the whole test,
// that offers a "Transport" object with a position parameter, and hands the
// object a simulated remote-device framework.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/plugin_factory.h"
#include "remote/qj412_hwremote.h"
#include "simhost/core/sim_host.h"
#include "simhost/framework/sim_remote_framework.h"
#include "simhost/objects/sim_object_tree.h"
#include "simhost/objects/sim_value.h"
#include "tests/support/factory_objects.h"
#include "tests/support/published_host_root.h"

namespace Corvalune::Test {

inline constexpr int32 kTransportPositionTag = 4023;

class RemoteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    host.offer(IID_IObjectDirectory, &directory);
    directory.add(&transport);
    transport.setParameter(kTransportPositionTag, &position);
    factory = getPluginFactory();
    ASSERT_NE(factory, nullptr);
    remote = createRemote();
    ASSERT_NE(remote, nullptr);
  }

  void TearDown() override {
    if (remote != nullptr) {
      remote->disconnectHost();
      EXPECT_EQ(remote->release(), 0u);
      remote = nullptr;
    }
    if (factory != nullptr) factory->release();
    EXPECT_EQ(framework.heldReferences(), 0);
    EXPECT_EQ(framework.overReleasesTotal(), 0);
    EXPECT_EQ(position.extraReferences(), 0);
    EXPECT_EQ(directory.extraReferences(), 0);
  }

  // A new remote object from the factory, asked for IHWRemote.
  IHWRemote* createRemote() {
    return createThroughFactory<IHWRemote>(factory, CLSID_QJ412_HWRemote, IID_IHWRemote);
  }

  // The factory's remote objects are QJ412_HWRemote.
  static QJ412_HWRemote* asRemote(IHWRemote* object) {
    return static_cast<QJ412_HWRemote*>(object);
  }
  QJ412_HWRemote* qj412() { return asRemote(remote); }

  // What the framework's objects were told, in order, without the
  // system-exclusive traffic of the worker threads.
  std::vector<std::string> declarations() {
    std::vector<std::string> lines;
    for (const std::string& line : host.log().texts()) {
      if (line.rfind("remote.sendSysEx", 0) == 0) continue;
      if (line.rfind("remote.", 0) == 0 || line.rfind("page[", 0) == 0 ||
          line.rfind("assignable[", 0) == 0 || line.rfind("map[", 0) == 0)
        lines.push_back(line);
    }
    return lines;
  }

  Sim::SimHost host;
  PublishedHostRoot published{host};
  Sim::SimRemoteFramework framework{host};
  Sim::SimObjectDirectory directory{host};
  Sim::SimObject transport{host, "Transport"};
  Sim::SimValue position{0};
  IPluginFactory* factory = nullptr;
  IHWRemote* remote = nullptr;
};

}  // namespace Corvalune::Test
