/*
 * Writes and reads the small line-based report that passes from a check's child process to its
 * parent, and picks quotable lines out of a child's log. reportText and parseReport are a pair:
 * each line is a key, one space and a value, so a key changed in one must change in the other.
 * Reading drops a trailing carriage return from each line, so either kind of line ending gives the
 * same result.
 */
#include "qj412host/validate/child_report.h"

#include <cstdlib>
#include <sstream>

namespace Corvalune::Host {

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string reportText(const ChildReport& report) {
  std::string text =
      "beats " + std::to_string(report.beats) + "\ndoing " + oneLine(report.doing) + "\n";
  if (report.runs > 0)
    text += "run " + std::to_string(report.run) + " of " + std::to_string(report.runs) + "\n";
  if (report.done)
    text += std::string("result ") + (report.passed ? "pass" : "fail") + "\nreason " +
            oneLine(report.reason) + "\n";
  return text;
}

ChildReport parseReport(const std::string& text) {
  ChildReport report;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t space = line.find(' ');
    // With no space in the line, find gives npos and substr takes the whole line as the key; the
    // value is then empty.
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "beats") report.beats = std::strtoull(value.c_str(), nullptr, 10);
    if (key == "doing") report.doing = value;
    if (key == "result") {
      report.done = true;
      report.passed = value == "pass";
    }
    if (key == "reason") report.reason = value;
    if (key == "run") {
      char* end = nullptr;
      report.run = std::strtoll(value.c_str(), &end, 10);
      // For "3 of 140" strtoll stops at " of 140", so run is 3 and runs 140. Without " of " runs
      // is 0, which reads as no sweep.
      const std::string rest = end;
      report.runs = rest.rfind(" of ", 0) == 0 ? std::strtoll(rest.c_str() + 4, nullptr, 10) : 0;
    }
  }
  return report;
}

std::string sanitizerLine(const std::string& log) {
  std::istringstream lines(log);
  std::string line;
  std::string first;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("SUMMARY: ") != std::string::npos) return line;
    // Kept as a fallback while the scan goes on, because a SUMMARY line further down wins.
    if (first.empty() && (line.find("Sanitizer") != std::string::npos ||
                          line.find("runtime error:") != std::string::npos))
      first = line;
  }
  return first;
}

std::vector<std::string> lastLines(const std::string& log, std::size_t count) {
  std::vector<std::string> last;
  if (count == 0) return last;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (last.size() == count) last.erase(last.begin());
    last.push_back(line);
  }
  return last;
}

}  // namespace Corvalune::Host
