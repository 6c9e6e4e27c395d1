#pragma once

// The one way a test publishes a simulated host's root as the module-wide
// host root, for classes that read it without the service having run. The
// publication holds a counted reference of its own on the root, as the
// service's does, and gives it back when it ends.
//
// Publications nest: one that ends puts back whatever was published when it
// began, so a case that publishes its own host inside a fixture's leaves the
// fixture's root published again.
//
//   Test::PublishedHostRoot published(host);
//   { Test::PublishedHostRoot none(nullptr); ... }  // no root for a while

#include <cstddef>

#include "hostaccess/host_root.h"
#include "simhost/core/sim_host.h"

namespace Corvalune::Test {

class PublishedHostRoot {
 public:
  explicit PublishedHostRoot(Sim::SimHost& host) : previous_(hostRoot.load()) { publish(host); }
  // Publishes no root.
  explicit PublishedHostRoot(std::nullptr_t) : previous_(hostRoot.load()) { withdraw(); }
  ~PublishedHostRoot() {
    withdraw();
    hostRoot.store(previous_);
  }
  PublishedHostRoot(const PublishedHostRoot&) = delete;
  PublishedHostRoot& operator=(const PublishedHostRoot&) = delete;

  // Publishes `host`'s root in place of what this publication published.
  void publish(Sim::SimHost& host) {
    IHostRoot* root = host.rootInterface();
    root->addRef();
    withdraw();
    root_ = root;
    hostRoot.store(root_);
  }
  // Publishes no root, giving back the reference on the one published.
  void withdraw() {
    hostRoot.store(nullptr);
    if (root_ != nullptr) root_->release();
    root_ = nullptr;
  }

 private:
  IHostRoot* previous_;
  IHostRoot* root_ = nullptr;
};

}  // namespace Corvalune::Test
