#pragma once

// A recorder of what the remote object's input helpers ask of the remote
// object, each call with the simulated host's time. It stands in for the
// remote object only; the host behind it is the simulated host.

#include <string>
#include <vector>

#include "remote/remote_actions.h"
#include "simhost/core/sim_host.h"

namespace Corvalune {

class RecordingActions : public RemoteActions {
 public:
  struct Call {
    std::string kind;  // "input", "lamp", "command", "knobMode"
    int32 control = 0;
    int32 value = 0;
    std::string text;
    int32 time = 0;
  };

  explicit RecordingActions(Sim::SimHost& host) : host_(host) {}
  virtual ~RecordingActions() = default;

  void passToHost(int32 control, int32 value) override { add("input", control, value, ""); }
  void setLamp(int32 control, int32 value) override { add("lamp", control, value, ""); }
  void runKeyCommand(const char* category, const char* name) override {
    add("command", 0, 0, std::string(category) + "/" + name);
  }
  void postKnobMode(int32 mode) override { add("knobMode", 0, mode, ""); }

  const std::vector<Call>& calls() const { return calls_; }
  std::vector<Call> ofKind(const std::string& kind) const {
    std::vector<Call> result;
    for (const Call& call : calls_)
      if (call.kind == kind) result.push_back(call);
    return result;
  }
  // The values passed to the host for one control, in order.
  std::vector<int32> inputValues(int32 control) const {
    std::vector<int32> result;
    for (const Call& call : calls_)
      if (call.kind == "input" && call.control == control) result.push_back(call.value);
    return result;
  }
  // Every call as "kind control value" or "command text", in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const Call& call : calls_) result.push_back(describe(call));
    return result;
  }
  static std::string describe(const Call& call) {
    if (call.kind == "command") return "command " + call.text;
    if (call.kind == "knobMode") return "knobMode " + std::to_string(call.value);
    return call.kind + " " + std::to_string(call.control) + " " + std::to_string(call.value);
  }
  void clear() { calls_.clear(); }

 private:
  void add(const char* kind, int32 control, int32 value, std::string text) {
    calls_.push_back(Call{kind, control, value, std::move(text), host_.now()});
  }

  Sim::SimHost& host_;
  std::vector<Call> calls_;
};

}  // namespace Corvalune
