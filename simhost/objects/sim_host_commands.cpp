/*
 * Stands in for the host's key commands and its settings store, and remembers what the module
 * asked of each. A command run is logged, kept with the clock's time and then passed to the
 * callback, if one is set. A settings lookup is logged and kept as a question before its answer is
 * worked out, so failed and unknown lookups appear in questions() as well.
 */
#include "simhost/objects/sim_host_commands.h"

namespace Corvalune::Sim {

namespace {

// Makes a null argument printable, and also keeps null out of the std::string constructor, which
// does not accept it.
std::string text(const char* value) { return value != nullptr ? value : "null"; }

}  // namespace

// --- SimKeyCommands -------------------------------------------------------------

SimKeyCommands::SimKeyCommands(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "keys");
  answer(IID_FUnknown, static_cast<IKeyCommands*>(this));
  answer(IID_IKeyCommands, static_cast<IKeyCommands*>(this));
}

void SimKeyCommands::unexpected(const char* operation) {
  host_.unexpected(std::string("keys.") + operation);
}

void PLUGIN_API SimKeyCommands::reserved3() { unexpected("reserved3"); }
void PLUGIN_API SimKeyCommands::reserved4() { unexpected("reserved4"); }
void PLUGIN_API SimKeyCommands::reserved5() { unexpected("reserved5"); }
void PLUGIN_API SimKeyCommands::reserved6() { unexpected("reserved6"); }

void PLUGIN_API SimKeyCommands::runCommand(const char* category, const char* name) {
  host_.record("keys.runCommand(" + text(category) + ", " + text(name) + ")");
  runs_.push_back(Run{text(category), text(name), host_.now()});
  // Runs last, so the callback already finds this command in runs(). An empty std::function would
  // throw when called, hence the check. The carried-out list is not touched here; it grows only
  // through carriedOut().
  if (onRun_) onRun_(text(category), text(name));
}

std::vector<std::string> SimKeyCommands::texts() const {
  std::vector<std::string> result;
  for (const Run& run : runs_) result.push_back(run.category + "/" + run.name);
  return result;
}

// --- SimHostSettings ------------------------------------------------------------

SimHostSettings::SimHostSettings(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "settings");
  answer(IID_FUnknown, static_cast<IHostSettings*>(this));
  answer(IID_IHostSettings, static_cast<IHostSettings*>(this));
}

void SimHostSettings::unexpected(const char* operation) {
  host_.unexpected(std::string("settings.") + operation);
}

void PLUGIN_API SimHostSettings::reserved3() { unexpected("reserved3"); }
void PLUGIN_API SimHostSettings::reserved4() { unexpected("reserved4"); }
void PLUGIN_API SimHostSettings::reserved5() { unexpected("reserved5"); }
void PLUGIN_API SimHostSettings::reserved6() { unexpected("reserved6"); }
void PLUGIN_API SimHostSettings::reserved7() { unexpected("reserved7"); }

const char* PLUGIN_API SimHostSettings::getSetting(const char* section, const char* key) {
  host_.record("settings.getSetting(" + text(section) + ", " + text(key) + ")");
  questions_.emplace_back(text(section), text(key));
  if (failsText("IHostSettings.getSetting")) return host_.faults().failedText();
  // A null section or key is kept as "null" in the questions but never looked up, so it does not
  // find a setting stored under the text "null".
  if (section == nullptr || key == nullptr) return nullptr;
  const auto found = values_.find({section, key});
  // The pointer leads into the map's own string. Map entries do not move, so storing or removing
  // other settings leaves it valid.
  return found != values_.end() ? found->second.c_str() : nullptr;
}

void SimHostSettings::set(const std::string& section, const std::string& key, std::string value) {
  values_[{section, key}] = std::move(value);
}

void SimHostSettings::remove(const std::string& section, const std::string& key) {
  values_.erase({section, key});
}

}  // namespace Corvalune::Sim
