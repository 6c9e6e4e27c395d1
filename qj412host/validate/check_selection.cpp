/*
 * Picks the checks that one run takes, by level and by the names given with --only, without
 * changing their order. selectChecks asks matchesOnly about each pair of check and name, and
 * remembers which names hit something, so that a name left over becomes an error instead of being
 * dropped.
 */
#include "qj412host/validate/check_selection.h"

namespace Corvalune::Host {

bool matchesOnly(const std::string& name, const std::string& only,
                 const std::vector<Check>& checks) {
  if (name == only) return true;
  for (const Check& check : checks)
    if (check.name == only) return false;
  // With only = "scenario", "scenario.demo" matches, but "scenarios" does not, because the dot is
  // part of the prefix.
  return name.rfind(only + ".", 0) == 0;
}

std::vector<const Check*> selectChecks(const std::vector<Check>& checks, int level,
                                       const std::vector<std::string>& only, std::string& error) {
  std::vector<const Check*> chosen;
  std::vector<bool> used(only.size(), false);
  for (const Check& check : checks) {
    if (check.level > level) continue;
    bool taken = only.empty();
    // There is no break after a match: two names may fit the same check, and each must be marked
    // as used or the loop below would report it as unmatched.
    for (std::size_t i = 0; i < only.size(); ++i) {
      if (!matchesOnly(check.name, only[i], checks)) continue;
      used[i] = true;
      taken = true;
    }
    if (taken) chosen.push_back(&check);
  }
  for (std::size_t i = 0; i < only.size(); ++i) {
    if (used[i]) continue;
    error = "no check of level " + std::to_string(level) + " or below is called \"" + only[i] +
            "\" or starts with \"" + only[i] + ".\"";
    return {};
  }
  if (chosen.empty()) error = "no check of level " + std::to_string(level) + " or below";
  return chosen;
}

}  // namespace Corvalune::Host
