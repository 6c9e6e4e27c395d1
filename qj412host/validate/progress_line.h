#pragma once

// The progress line of a long run of validate: the checks under way, how far
// each sweep is and for how long it has run, rewritten in place on a
// terminal. Nothing of it goes to standard output when that is no terminal
// (a log, a pipe), so that logs hold the outcome lines only.

#include <cstddef>
#include <string>

namespace Corvalune::Host {

class ProgressLine {
 public:
  // Shown only when standard output is a terminal.
  ProgressLine();
  // The line now; shown at most every quarter of a second.
  void show(const std::string& text);
  // Takes the line away, before an outcome line is printed.
  void clear();
  bool shown() const { return terminal_; }

 private:
  bool terminal_ = false;
  std::size_t width_ = 0;
  long long lastMs_ = -1;
};

}  // namespace Corvalune::Host
