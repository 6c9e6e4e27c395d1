#pragma once

// The host's key commands and settings, both offered through the root:
//
//   host.offer(IID_IKeyCommands, &keyCommands);
//   host.offer(IID_IHostSettings, &settings);
//
// Calls are recorded in the host's log as "keys.runCommand(Project, Folding:
// Fold Tracks)" and "settings.getSetting(QJ412, defaultBank)"; the commands
// run are also kept, in order, with the simulated clock's time. The settings
// answer what the test stored for a section and key, null for anything else.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/object_model.h"
#include "simhost/core/sim_host.h"
#include "simhost/core/sim_object.h"

namespace Corvalune::Sim {

class SimKeyCommands : public SimUnknown<IKeyCommands> {
 public:
  struct Run {
    std::string category;
    std::string name;
    int32 time = 0;
  };

  explicit SimKeyCommands(SimHost& host);

  void PLUGIN_API reserved3() override;
  void PLUGIN_API reserved4() override;
  void PLUGIN_API reserved5() override;
  void PLUGIN_API reserved6() override;
  void PLUGIN_API runCommand(const char* category, const char* name) override;

  // The commands run, in order.
  const std::vector<Run>& runs() const { return runs_; }
  // "category/name" of each command run, in order.
  std::vector<std::string> texts() const;
  void clear() { runs_.clear(); }
  // The host carried a command out: one the module ran or one of the host's
  // own bindings (a user function); "category/name".
  void carriedOut(const std::string& category, const std::string& name) {
    carried_.push_back(category + "/" + name);
  }
  // The commands carried out since the last call, in order.
  std::vector<std::string> takeCarriedOut() { return std::exchange(carried_, {}); }
  // Carries the command out after it was recorded, as the host does.
  void setOnRun(std::function<void(const std::string& category, const std::string& name)> run) {
    onRun_ = std::move(run);
  }

 private:
  void unexpected(const char* operation);

  SimHost& host_;
  std::vector<Run> runs_;
  std::vector<std::string> carried_;
  std::function<void(const std::string&, const std::string&)> onRun_;
};

class SimHostSettings : public SimUnknown<IHostSettings> {
 public:
  explicit SimHostSettings(SimHost& host);

  void PLUGIN_API reserved3() override;
  void PLUGIN_API reserved4() override;
  void PLUGIN_API reserved5() override;
  void PLUGIN_API reserved6() override;
  void PLUGIN_API reserved7() override;
  // The stored text, or null; the answer stays valid until the setting is
  // changed.
  const char* PLUGIN_API getSetting(const char* section, const char* key) override;

  // Stores a setting's text (the empty text is a stored empty setting).
  void set(const std::string& section, const std::string& key, std::string value);
  // The setting answers null again.
  void remove(const std::string& section, const std::string& key);
  // The (section, key) pairs asked for, in order.
  const std::vector<std::pair<std::string, std::string>>& questions() const { return questions_; }
  // No setting stored and no question asked.
  void clear() {
    values_.clear();
    questions_.clear();
  }

 private:
  void unexpected(const char* operation);

  SimHost& host_;
  std::map<std::pair<std::string, std::string>, std::string> values_;
  std::vector<std::pair<std::string, std::string>> questions_;
};

}  // namespace Corvalune::Sim
