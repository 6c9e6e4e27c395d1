/*
 * Turns what the simulated workstation has recorded since the last flush into stamped lines.
 * Flushing reads five sources in a fixed order: the call log, the surface's notes, the unexpected
 * calls, the project's parameters and the messages to the controller. Logs are followed by a
 * position that moves on after each reading, the project by a snapshot of its last seen values, so
 * a second flush with nothing new prints nothing. Lines within one flush are therefore grouped by
 * source and thread, not in the order things happened. On the way the device messages also feed
 * the lamp tracker, the device listener and the list that takeSent hands out.
 */
#include "qj412host/play/transcript.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace Corvalune::Host {

namespace {

// The same message in two forms: these bytes are compared with the device's records, the text
// below with the call log. Change both together, or one of the two places starts showing it every
// time.
const uint8 kKeepAlive[] = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};
const char kKeepAliveCall[] = "remote.sendSysEx(F0 43 10 3E 15 00 01 F7)";
// The largest value a lamp's row takes.
constexpr int32 kLampMaximum = 127;

// The size is compared first, so memcmp never reads past the end of a shorter message.
bool isKeepAlive(const std::vector<uint8>& bytes) {
  return bytes.size() == sizeof kKeepAlive &&
         std::memcmp(bytes.data(), kKeepAlive, sizeof kKeepAlive) == 0;
}

// Six significant digits: 0.123456789 becomes "0.123457". Changes are detected on the doubles
// themselves, so a tiny change can print the same number on both sides of the arrow.
std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Not news: a value that stays the same, or stays not a number.
bool same(double was, double now) { return was == now || (std::isnan(was) && std::isnan(now)); }

// A display text as the transcript shows it: as it is when it is a short
// line of plain characters; otherwise its length and first bytes
// (validate's random sessions make the host answer 70000 bytes of any kind).
std::string shownText(const std::string& text) {
  constexpr std::size_t kLongestShown = 64;
  constexpr std::size_t kBytesShown = 8;
  bool plain = text.size() <= kLongestShown;
  // Bytes from 0x80 up fail whether char is signed or not: as negatives they are below 0x20,
  // otherwise they are above 0x7E. An empty text passes and is shown as it is.
  for (const char c : text) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) return text;
  // The minimum keeps the end iterator inside a text of fewer than 8 bytes. A text of 70000 bytes
  // gives "[70000 bytes: ", its first 8 bytes and " ...]"; one of 3 bytes with a line break in it
  // gives all 3 and a plain "]".
  const std::vector<uint8> first(
      text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), kBytesShown)));
  std::string shown = "[";
  shown.append(std::to_string(text.size())).append(" bytes: ").append(Sim::hexBytes(first));
  return shown.append(text.size() > kBytesShown ? " ...]" : "]");
}

}  // namespace

// An exact comparison of text: the log has to write the call just like this, spaces and capitals
// included.
bool isKeepAliveCall(const std::string& call) { return call == kKeepAliveCall; }

Transcript::Transcript(Sim::SimWorkstation& workstation, LampTracker& lamps, bool trace)
    : workstation_(workstation),
      lamps_(lamps),
      trace_(trace),
      hostThread_(Platform::currentThreadId()) {}

// The prefix is 20 characters for times of up to 8 digits and kinds of up to 6 letters, so texts
// line up. The buffer holds even the longest int32 with such a kind; snprintf would cut a much
// longer kind short.
std::string Transcript::stamp(int32 time, const char* kind, const std::string& text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%8d ms  %-6s ", static_cast<int>(time), kind);
  return stamp + text;
}

// The stamp is the clock at printing, not at the event, so an event flushed late carries the later
// time. Printer and listener get the same string, without a line break.
void Transcript::line(const char* kind, const std::string& text) {
  const std::string printed = stamp(workstation_.host().now(), kind, text);
  if (printer_) {
    printer_(printed);
  } else {
    std::printf("%s\n", printed.c_str());
    std::fflush(stdout);
  }
  if (listener_) listener_(printed);
}

// Goes straight to standard output without a stamp; neither the printer nor the listener gets it.
void Transcript::mistake(const Step& step, const std::string& what) {
  std::printf("%s: %s\n", step.where.c_str(), what.c_str());
  std::fflush(stdout);
}

void Transcript::checked(const Step& step, const Observation& observation) {
  if (observation.held) {
    line("check", step.line);
    return;
  }
  // Only this stamped line reaches the printer and the listener. The place and what was seen
  // follow on standard output alone.
  line("FAIL", step.line);
  std::printf("%s: expectation failed: %s\n  seen instead: %s\n", step.where.c_str(),
              step.line.c_str(), observation.seen.c_str());
  std::fflush(stdout);
}

void Transcript::flush() {
  showCalls();
  for (const std::string& note : workstation_.surface()->takeNotes()) line("host", note);
  showUnexpected();
  showProject(false);
  showDevice();
}

// Positions are those of the whole log, not of one flush's copy. [10, 14) followed by [14, 20)
// becomes [10, 20); only the latest range is tried for joining.
void Transcript::hide(std::size_t from, std::size_t to) {
  // One settling's passes follow each other: their ranges join.
  if (!hidden_.empty() && hidden_.back().second == from)
    hidden_.back().second = to;
  else
    hidden_.emplace_back(from, to);
}

bool Transcript::hidden(std::size_t index) const {
  for (const auto& range : hidden_)
    if (index >= range.first && index < range.second) return true;
  return false;
}

void Transcript::showCalls() {
  if (!trace_) {
    // Nothing to show: the calls are only passed over.
    logSeen_ = workstation_.host().log().size();
    // Nothing reads the ranges without the trace, so they would pile up for the whole session if
    // they were kept.
    hidden_.clear();
    return;
  }
  // The host thread's calls first: the order between threads is the
  // scheduler's, so it is not shown.
  std::size_t first = logSeen_;
  const std::vector<Sim::SimCall> calls = workstation_.host().log().callsFrom(logSeen_, &first);
  // The log keeps the latest calls only; one step never makes that many.
  if (first > logSeen_)
    line("host", std::to_string(first - logSeen_) + " calls left out: the log keeps the latest " +
                     std::to_string(workstation_.host().log().kept()));
  // Counted from first, not from the old position, so that dropped calls are passed over too: seen
  // up to 100, with the log now starting at 130 and giving 50 calls, the next reading starts at
  // 180.
  logSeen_ = first + calls.size();
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const Sim::SimCall& call = calls[i];
      // Pass 0 skips the calls of other threads and pass 1 those of the host thread, so each call
      // is considered in just one pass. Adding first turns the index in this copy into the log
      // position that hidden() expects.
      if ((call.threadId == hostThread_) != (pass == 0) || isKeepAliveCall(call.text) ||
          hidden(first + i))
        continue;
      line("call", call.text + (pass == 0 ? "" : "  [worker thread]"));
    }
  hidden_.clear();
}

void Transcript::showUnexpected() {
  for (const std::string& call : workstation_.takeUnexpected())
    line("host", "UNEXPECTED call " + call);
}

// While project changes are not shown, the snapshot is not updated either, not even quietly. Once
// they are shown again, the next flush compares with the values from before, unless
// takeProjectQuietly comes first.
void Transcript::showProject(bool silently) {
  if (!projectShown_) return;
  for (auto& entry : workstation_.project().parameters()) {
    Sim::SimParameter& parameter = *entry.second;
    Shown now{parameter.value(), parameter.displayText(), parameter.editing()};
    auto found = shown_.find(entry.first);
    // A parameter seen for the first time is only recorded, without a line. Entries are not
    // removed, so one that goes and comes back under the same key is compared with its old values.
    if (!silently && found != shown_.end()) {
      const Shown& was = found->second;
      if (!same(was.value, now.value) || was.text != now.text)
        line("proj", entry.first + ": " + number(was.value) + " (" + shownText(was.text) + ") -> " +
                         number(now.value) + " (" + shownText(now.text) + ")");
      if (was.editing != now.editing)
        line("proj", entry.first + ": " + (now.editing ? "touched" : "released"));
    }
    shown_[entry.first] = now;
  }
}

void Transcript::showDevice() {
  const Sim::SimSurface& surface = *workstation_.surface();
  const int32 now = workstation_.host().now();
  const std::vector<Sim::ControlValueRecord> values = workstation_.framework().controlValues();
  const std::vector<Sim::SysExRecord> sysEx = workstation_.framework().sysExMessages();
  // The host thread's first, as for the calls.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = valuesSeen_; i < values.size(); ++i) {
      const Sim::ControlValueRecord& record = values[i];
      if ((record.threadId == hostThread_) != (pass == 0)) continue;
      const std::vector<uint8> midi = surface.midiOf(record.control, record.value);
      // Kept in the order of this loop: for each thread group the control values first, then the
      // system exclusive messages, whatever order they were sent in.
      sent_.push_back(midi);
      if (deviceListener_) deviceListener_(midi);
      // The tracker gets the time of this flush, not a time of the record's own.
      lamps_.sent(record.control, record.value, now);
      line("dev", deviceText(record.control, record.value) + "  " + Sim::hexBytes(midi));
    }
    for (std::size_t i = sysExSeen_; i < sysEx.size(); ++i) {
      const Sim::SysExRecord& record = sysEx[i];
      if ((record.threadId == hostThread_) != (pass == 0)) continue;
      sent_.push_back(record.bytes);
      if (deviceListener_) deviceListener_(record.bytes);
      if (!isKeepAlive(record.bytes)) {
        // A keep-alive is left out only here, after the list and the listener have had it. One
        // from a worker thread is not printed and does not count as shown, so the "host ready"
        // line waits for the host thread's first.
        line("dev", "system exclusive " + Sim::hexBytes(record.bytes));
      } else if (!keepAliveShown_ && pass == 0) {
        line("dev", "host ready " + Sim::hexBytes(record.bytes) +
                        " (the keep-alive, repeated once a second, not shown again)");
        keepAliveShown_ = true;
      }
    }
  }
  // Moved only after both passes, since the second has to go over the same records again for the
  // other threads.
  valuesSeen_ = values.size();
  sysExSeen_ = sysEx.size();
}

// The fader's row is tested before the lamp's maximum, so it is told as a motor move whatever its
// range. For a row with maximum 127, 127 reads "on", 0 "off" and 64 stays "64"; a row without a
// descriptor reads "?" and the value.
std::string Transcript::deviceText(int32 row, int32 value) const {
  const ControlDescriptor* control = workstation_.surface()->row(row);
  const std::string name = control != nullptr && control->name != nullptr ? control->name : "?";
  if (row == Sim::kFaderRow) return "motor fader to " + std::to_string(value);
  const std::string shown = std::to_string(value);
  if (control == nullptr || control->maximum != kLampMaximum) return name + " " + shown;
  return "lamp " + name + " " + (value == kLampMaximum ? "on" : value == 0 ? "off" : shown);
}

}  // namespace Corvalune::Host
