/*
 * Keeps one status line up to date on a terminal by rewriting it in place. show draws at most once
 * per interval and remembers the width drawn; clear blanks that width and lets the next show draw
 * at once. Both do nothing when standard output is no terminal.
 */
#include "qj412host/validate/progress_line.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Corvalune::Host {

namespace {

// The longest line shown: a narrow terminal would wrap it.
constexpr std::size_t kMostWidth = 78;
constexpr long long kEveryMs = 250;

bool standardOutputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ProgressLine::ProgressLine() : terminal_(standardOutputIsTerminal()) {}

void ProgressLine::show(const std::string& text) {
  if (!terminal_) return;
  const long long now = nowMs();
  if (lastMs_ >= 0 && now - lastMs_ < kEveryMs) return;
  lastMs_ = now;
  std::string line = text.substr(0, kMostWidth);
  // Spaces over what a longer line before left.
  const std::size_t width = line.size();
  // After "abcdef", "abc" gets three spaces, while width_ becomes 3, the width of the text alone.
  if (width < width_) line.append(width_ - width, ' ');
  std::printf("\r%s\r", line.c_str());
  std::fflush(stdout);
  width_ = width;
}

void ProgressLine::clear() {
  if (!terminal_ || width_ == 0) return;
  std::printf("\r%s\r", std::string(width_, ' ').c_str());
  std::fflush(stdout);
  width_ = 0;
  lastMs_ = -1;
}

}  // namespace Corvalune::Host
