#pragma once

// What a check's child process tells its parent. While it runs it rewrites
// a small report file ("beats N", "doing WHAT", a sweep's "run K of N",
// and at its end "result
// pass|fail", "reason WHY"): the beats feed the parent's watchdog and the
// last "doing" names where it crashed or hung. What the check and the module
// print goes to the check's log, which the parent reads for a sanitizer's
// report and quotes when the check fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvalune::Host {

struct ChildReport {
  std::uint64_t beats = 0;
  std::string doing;
  bool done = false;
  bool passed = false;
  std::string reason;
  // A sweep's run under way (from 1) and its runs (0: no sweep).
  std::int64_t run = 0;
  std::int64_t runs = 0;
};

// The report as the child writes it; texts are put on one line.
std::string reportText(const ChildReport& report);
// The report as the parent reads it: unknown lines are left out, a missing
// or half-written file reads as a report with nothing done.
ChildReport parseReport(const std::string& text);

// The first line of a sanitizer's report in a child's log (its "SUMMARY:"
// line when there is one), or empty.
std::string sanitizerLine(const std::string& log);
// The last `count` lines of a child's log that are not empty, without line
// ends, oldest first.
std::vector<std::string> lastLines(const std::string& log, std::size_t count);
// The text with its line ends made spaces.
std::string oneLine(std::string text);

}  // namespace Corvalune::Host
