#include "qj412host/play/scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Corvalune::Host {

namespace {

std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The words from `first` on, joined by single spaces.
std::string rest(const std::vector<std::string>& words, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < words.size(); ++i) text += (text.empty() ? "" : " ") + words[i];
  return text;
}

bool number(const std::string& word, int& value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < -100000000L || parsed > 100000000L) return false;
  value = static_cast<int>(parsed);
  return true;
}

class LineParser {
 public:
  LineParser(const std::vector<std::string>& words, const std::vector<std::string>& controls)
      : words_(words), controls_(controls) {}

  // Parses the line into `step`; on a mistake answers false with `error`.
  bool parse(Step& step, std::string& error);

 private:
  bool control(std::size_t index, std::string& name, std::string& error) const {
    if (index >= words_.size()) return fail(error, "a control name is missing");
    if (std::find(controls_.begin(), controls_.end(), words_[index]) == controls_.end())
      return fail(error, "unknown control \"" + words_[index] + "\"");
    name = words_[index];
    return true;
  }
  bool milliseconds(std::size_t index, int& value, std::string& error) const {
    if (index + 2 != words_.size() || words_[index + 1] != "ms" || !number(words_[index], value) ||
        value < 0)
      return fail(error, "expected a time as \"N ms\"");
    return true;
  }
  bool count(std::size_t count, std::string& error) const {
    if (words_.size() != count) return fail(error, "unexpected words after the step");
    return true;
  }
  static bool fail(std::string& error, const std::string& what) {
    error = what;
    return false;
  }

  const std::vector<std::string>& words_;
  const std::vector<std::string>& controls_;
};

bool LineParser::parse(Step& step, std::string& error) {
  const std::string& verb = words_[0];
  using K = Step::Kind;
  if (verb == "press" || verb == "release" || verb == "tap") {
    step.kind = verb == "press" ? K::press : verb == "release" ? K::release : K::tap;
    return control(1, step.control, error) && count(2, error);
  }
  if (verb == "hold") {
    step.kind = K::hold;
    return control(1, step.control, error) && milliseconds(2, step.number, error);
  }
  if (verb == "chord") {
    step.kind = K::chord;
    if (!control(1, step.control, error) || !control(2, step.second, error)) return false;
    if (words_.size() == 3) return true;
    if (words_.size() < 4 || words_[3] != "hold") return fail(error, "expected \"hold N ms\"");
    return milliseconds(4, step.number, error);
  }
  if (verb == "turn") {
    step.kind = K::turn;
    if (!control(1, step.control, error)) return false;
    if (words_.size() < 3 || !number(words_[2], step.number) || step.number == 0)
      return fail(error, "expected a number of clicks other than 0");
    if (words_.size() == 3) return true;
    return words_.size() == 4 && (words_[3] == "clicks" || words_[3] == "click")
               ? true
               : fail(error, "unexpected words after the clicks");
  }
  if (verb == "fader") {
    if (words_.size() == 2 && words_[1] == "touch") {
      step.kind = K::faderTouch;
      return true;
    }
    if (words_.size() == 2 && words_[1] == "release") {
      step.kind = K::faderRelease;
      return true;
    }
    step.kind = K::fader;
    if (words_.size() != 2 || !number(words_[1], step.number) || step.number < 0 ||
        step.number > 16383)
      return fail(error, "expected \"fader touch\", \"fader release\" or \"fader N\" (0 to 16383)");
    return true;
  }
  if (verb == "select" && words_.size() >= 3 && (words_[1] == "channel" || words_[1] == "page")) {
    step.kind = words_[1] == "channel" ? K::selectChannel : K::selectPage;
    step.text = rest(words_, 2);
    return true;
  }
  if (verb == "add" && words_.size() == 2 && words_[1] == "channel") {
    step.kind = K::addChannel;
    return true;
  }
  if (verb == "remove" && words_.size() >= 3 && words_[1] == "channel") {
    step.kind = K::removeChannel;
    step.text = rest(words_, 2);
    return true;
  }
  if (verb == "transport" && words_.size() == 2 && (words_[1] == "start" || words_[1] == "stop")) {
    step.kind = words_[1] == "start" ? K::transportStart : K::transportStop;
    return true;
  }
  if (verb == "automation" && words_.size() == 3 && words_[1] == "write" &&
      (words_[2] == "on" || words_[2] == "off")) {
    step.kind = K::automationWrite;
    step.number = words_[2] == "on" ? 1 : 0;
    return true;
  }
  if (verb == "close" && words_.size() == 2 && words_[1] == "project") {
    step.kind = K::closeProject;
    return true;
  }
  if (verb == "detect" && words_.size() == 1) {
    step.kind = K::detect;
    return true;
  }
  if (verb == "idle") {
    step.kind = K::idle;
    return milliseconds(1, step.number, error);
  }
  if (verb == "expect" && words_.size() >= 2) {
    const std::string& what = words_[1];
    if (what == "parameter") {
      step.kind = K::expectParameter;
      // A path with spaces is written in double quotes.
      const std::string after = rest(words_, 2);
      if (!after.empty() && after[0] == '"') {
        const std::size_t close = after.find('"', 1);
        if (close == std::string::npos) return fail(error, "the path's closing quote is missing");
        step.text = after.substr(1, close - 1);
        step.value = after.size() > close + 1 ? after.substr(close + 2) : "";
      } else if (words_.size() >= 4) {
        step.text = words_[2];
        step.value = rest(words_, 3);
      }
      if (step.text.empty() || step.value.empty())
        return fail(error, "expected \"expect parameter PATH VALUE\"");
      return true;
    }
    if (what == "lamp") {
      step.kind = K::expectLamp;
      if (!control(2, step.control, error)) return false;
      if (words_.size() != 4 ||
          (words_[3] != "on" && words_[3] != "off" && words_[3] != "blinking"))
        return fail(error, "expected on, off or blinking");
      step.value = words_[3];
      return true;
    }
    if (what == "fader") {
      step.kind = K::expectFader;
      if (words_.size() != 3 || !number(words_[2], step.number))
        return fail(error, "expected \"expect fader N\"");
      return true;
    }
    if ((what == "page" || what == "mode") && words_.size() >= 3) {
      step.kind = what == "page" ? K::expectPage : K::expectMode;
      step.text = rest(words_, 2);
      return true;
    }
    if (what == "sent" && words_.size() >= 3) {
      step.kind = K::expectSent;
      for (std::size_t i = 2; i < words_.size(); ++i) {
        const std::string& byte = words_[i];
        char* end = nullptr;
        const unsigned long value = std::strtoul(byte.c_str(), &end, 16);
        if (byte.size() != 2 || *end != '\0' || value > 0xFF)
          return fail(error, "expected bytes in hexadecimal, such as \"F0 43 10\"");
        step.bytes.push_back(static_cast<unsigned char>(value));
      }
      return true;
    }
    return fail(error, "unknown expectation \"" + what + "\"");
  }
  return fail(error, "unknown step \"" + verb + "\"");
}

}  // namespace

bool parseScenario(const std::string& name, const std::string& text,
                   const std::vector<std::string>& controls, Scenario& scenario,
                   std::string& error) {
  scenario.name = name;
  scenario.steps.clear();
  std::istringstream in(text);
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string content = line.substr(0, line.find('#'));
    const std::vector<std::string> words = wordsOf(content);
    if (words.empty()) continue;
    Step step;
    step.where = name + ":" + std::to_string(lineNumber);
    step.line = rest(words, 0);
    std::string what;
    if (!LineParser(words, controls).parse(step, what)) {
      error = step.where + ": " + what + ": " + step.line;
      return false;
    }
    scenario.steps.push_back(std::move(step));
  }
  return true;
}

bool readScenarioFile(const std::string& path, const std::vector<std::string>& controls,
                      Scenario& scenario, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot read the scenario";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return parseScenario(path, text.str(), controls, scenario, error);
}

}  // namespace Corvalune::Host
