#pragma once

// End-of-test checks on a simulated project.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/model/sim_project.h"

namespace Corvalune::Test {

// Fails the running test when the module still holds a reference or a
// registration on the project, or gave one back twice.
inline void expectNothingHeld(Sim::SimProject& project) {
  EXPECT_EQ(project.referencesHeld(), std::vector<std::string>{});
  EXPECT_EQ(project.registrationCount(), 0);
  EXPECT_EQ(project.overReleases(), 0);
}

}  // namespace Corvalune::Test
