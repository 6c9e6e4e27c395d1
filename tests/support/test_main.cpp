// The main of every test executable: GoogleTest with the simulated host made
// strict. Each unexpected call that the host's recorder hears of fails the
// test that is running, with the call's description; the recorder's list
// starts empty for every test.

#include <gtest/gtest.h>

#include <string>

#include "simhost/core/sim_unexpected.h"

namespace {

class UnexpectedCallsPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    Corvalune::Sim::UnexpectedCalls::instance().clear();
  }
};

void failTheRunningTest(const std::string& description) {
  ADD_FAILURE() << "unexpected call on the simulated host: " << description;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new UnexpectedCallsPerTest);
  Corvalune::Sim::UnexpectedCalls::instance().setHook(failTheRunningTest);
  return RUN_ALL_TESTS();
}
