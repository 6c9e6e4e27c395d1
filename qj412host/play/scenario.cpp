#include "qj412host/play/scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace Corvalune::Host {

namespace {

constexpr int kLargestNumber = 100000000;
constexpr int kLargestPosition = 16383;
// The longest display text a step sets.
constexpr int kLongestText = 1 << 20;
constexpr const char* kChangeWords[] = {"value", "range", "default", "steps", "text"};
constexpr const char* kTextForms[] = {"null", "empty", "overlong", "unterminated"};

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The words from `first` on, joined by single spaces.
std::string joined(const std::vector<std::string>& words, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < words.size(); ++i) text += (text.empty() ? "" : " ") + words[i];
  return text;
}

bool readNumber(const std::string& word, int& value, long long least = -kLargestNumber,
                long long most = kLargestNumber) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < least || parsed > most) return false;
  value = static_cast<int>(parsed);
  return true;
}

// A real number as a step writes it: nan, inf, -inf, or with the digits
// that read back as the same number.
std::string realText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool readReal(const std::string& word, double& value) {
  if (word == "nan" || word == "inf" || word == "+inf" || word == "-inf") {
    value = word == "nan" ? std::numeric_limits<double>::quiet_NaN()
                          : std::numeric_limits<double>::infinity() * (word[0] == '-' ? -1 : 1);
    return true;
  }
  if (word.empty()) return false;
  char* end = nullptr;
  const double parsed = std::strtod(word.c_str(), &end);
  // A number too large for a double is no number ("inf" says infinity);
  // one too small to be normal is still itself.
  if (*end != '\0' || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool fail(std::string& error, const std::string& what) {
  error = what;
  return false;
}

// Reads a step's arguments, in order, from the words after its name.
class ArgumentReader {
 public:
  ArgumentReader(const std::vector<std::string>& words, std::size_t first,
                 const std::vector<std::string>& controls)
      : words_(words), next_(first), controls_(controls) {}

  // Reads `argument` into its field of `step`; false with `error` when it
  // is not there.
  bool read(Argument argument, Step& step, std::string& error);
  bool done() const { return next_ == words_.size(); }

 private:
  bool control(Step& step, std::string& error);
  bool time(int& value, std::string& error);
  bool clicks(Step& step, std::string& error);
  bool number(int& value, int least, int most);
  // One of `choices`, its index in `chosen`.
  bool choice(std::vector<const char*> choices, int& chosen);
  bool parameter(Step& step, std::string& error);
  bool bytes(Step& step, std::string& error);
  // The arguments of the random sessions' steps.
  bool host(Argument argument, Step& step, std::string& error);
  bool path(Step& step, std::string& error);
  bool change(Step& step, std::string& error);
  bool real(double& value);
  bool text(Step& step, std::string& error);
  bool operation(Step& step, std::string& error);
  // Whether the next word is `word`; read when it is.
  bool optional(const char* word) {
    if (done() || words_[next_] != word) return false;
    ++next_;
    return true;
  }
  // The words from the next on, all read.
  std::string rest() {
    const std::string text = joined(words_, next_);
    next_ = words_.size();
    return text;
  }

  const std::vector<std::string>& words_;
  std::size_t next_;
  const std::vector<std::string>& controls_;
  int controlsRead_ = 0;
};

bool ArgumentReader::read(Argument argument, Step& step, std::string& error) {
  using A = Argument;
  int chosen = 0;
  switch (argument) {
    case A::control:
      return control(step, error);
    case A::time:
      return time(step.number, error);
    case A::holdTime:
      step.number = 0;
      if (done()) return true;
      if (words_[next_++] != "hold") return fail(error, "expected \"hold N ms\"");
      return time(step.number, error);
    case A::clicks:
      return clicks(step, error);
    case A::position:
      return number(step.number, 0, kLargestPosition) ||
             fail(error, "expected a fader position from 0 to 16383");
    case A::number:
      return number(step.number, -kLargestNumber, kLargestNumber) ||
             fail(error, "expected a number");
    case A::onOff:
      if (!choice({"off", "on"}, step.number)) return fail(error, "expected on or off");
      return true;
    case A::lampState:
      if (!choice({"on", "off", "blinking"}, chosen))
        return fail(error, "expected on, off or blinking");
      step.value = words_[next_ - 1];
      return true;
    case A::channel:
      step.text = rest();
      return !step.text.empty() || fail(error, "a channel name or number is missing");
    case A::page:
    case A::name:
      step.text = rest();
      return !step.text.empty() || fail(error, "a name is missing");
    case A::parameter:
      return parameter(step, error);
    case A::bytes:
      return bytes(step, error);
    case A::count:
    case A::signedTime:
    case A::rowValue:
    case A::every:
    case A::path:
    case A::change:
    case A::notify:
    case A::operation:
    case A::fromCall:
    case A::textForm:
      return host(argument, step, error);
  }
  return fail(error, "an argument of an unknown form");
}

bool ArgumentReader::control(Step& step, std::string& error) {
  if (done()) return fail(error, "a control name is missing");
  const std::string& name = words_[next_];
  if (std::find(controls_.begin(), controls_.end(), name) == controls_.end())
    return fail(error, "unknown control \"" + name + "\"");
  (controlsRead_++ == 0 ? step.control : step.second) = name;
  ++next_;
  return true;
}

bool ArgumentReader::time(int& value, std::string& error) {
  if (next_ + 1 >= words_.size() || words_[next_ + 1] != "ms" ||
      !readNumber(words_[next_], value) || value < 0)
    return fail(error, "expected a time as \"N ms\"");
  next_ += 2;
  return true;
}

bool ArgumentReader::clicks(Step& step, std::string& error) {
  if (!number(step.number, -kLargestNumber, kLargestNumber) || step.number == 0)
    return fail(error, "expected a number of clicks other than 0");
  int unit = 0;
  choice({"clicks", "click"}, unit);
  return true;
}

bool ArgumentReader::number(int& value, int least, int most) {
  int read = 0;
  if (done() || !readNumber(words_[next_], read) || read < least || read > most) return false;
  value = read;
  ++next_;
  return true;
}

bool ArgumentReader::choice(std::vector<const char*> choices, int& chosen) {
  if (done()) return false;
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (words_[next_] == choices[i]) {
      chosen = static_cast<int>(i);
      ++next_;
      return true;
    }
  return false;
}

bool ArgumentReader::parameter(Step& step, std::string& error) {
  const std::string after = rest();
  if (!after.empty() && after[0] == '"') {
    // A path with spaces is written in double quotes.
    const std::size_t close = after.find('"', 1);
    if (close == std::string::npos) return fail(error, "the path's closing quote is missing");
    step.text = after.substr(1, close - 1);
    const std::string value = after.substr(close + 1);
    if (!value.empty() && value[0] == ' ') step.value = value.substr(1);
  } else if (const std::size_t space = after.find(' '); space != std::string::npos) {
    step.text = after.substr(0, space);
    step.value = after.substr(space + 1);
  }
  if (step.text.empty() || step.value.empty())
    return fail(error, "expected a parameter's path and the value it should have");
  return true;
}

bool ArgumentReader::bytes(Step& step, std::string& error) {
  const char* what = "expected bytes in hexadecimal, such as \"F0 43 10\"";
  if (done()) return fail(error, what);
  for (; !done(); ++next_) {
    const std::string& byte = words_[next_];
    if (byte.size() != 2 || !std::isxdigit(static_cast<unsigned char>(byte[0])) ||
        !std::isxdigit(static_cast<unsigned char>(byte[1])))
      return fail(error, what);
    step.bytes.push_back(static_cast<unsigned char>(std::strtoul(byte.c_str(), nullptr, 16)));
  }
  return true;
}

bool ArgumentReader::host(Argument argument, Step& step, std::string& error) {
  using A = Argument;
  int chosen = 0;
  switch (argument) {
    case A::count:
      return number(step.number, 0, kLargestNumber) || fail(error, "expected a number, 0 or more");
    case A::signedTime:
      if (next_ + 1 >= words_.size() || words_[next_ + 1] != "ms" ||
          !readNumber(words_[next_], step.number))
        return fail(error, "expected a time as \"[+|-]N ms\"");
      next_ += 2;
      return true;
    case A::rowValue:
      if (!optional("value") || done() ||
          !readNumber(words_[next_++], step.secondNumber, std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::max()))
        return fail(error, "expected \"value N\", N a 32-bit number");
      return true;
    case A::every:
      if (!optional("every")) return fail(error, "expected \"every N ms\"");
      return time(step.secondNumber, error);
    case A::path:
      return path(step, error);
    case A::change:
      return change(step, error);
    case A::notify:
      step.notify = optional("notify");
      return true;
    case A::operation:
      return operation(step, error);
    case A::fromCall:
      step.number = 1;
      return !optional("from") || number(step.number, 1, kLargestNumber) ||
             fail(error, "expected \"from N\", N from 1");
    case A::textForm:
      step.value.clear();
      if (!optional("text")) return true;
      if (!choice(std::vector<const char*>(std::begin(kTextForms), std::end(kTextForms)), chosen))
        return fail(error, "expected text null, empty, overlong or unterminated");
      step.value = kTextForms[chosen];
      return true;
    default:
      break;
  }
  return fail(error, "an argument of an unknown form");
}

bool ArgumentReader::path(Step& step, std::string& error) {
  if (done()) return fail(error, "a parameter's path is missing");
  step.text = words_[next_++];
  if (step.text[0] != '"') return true;
  // A path with spaces is written in double quotes.
  while (step.text.size() < 2 || step.text.back() != '"') {
    if (done()) return fail(error, "the path's closing quote is missing");
    step.text += " " + words_[next_++];
  }
  step.text = step.text.substr(1, step.text.size() - 2);
  return !step.text.empty() || fail(error, "a parameter's path is missing");
}

bool ArgumentReader::change(Step& step, std::string& error) {
  int chosen = 0;
  if (!choice(std::vector<const char*>(std::begin(kChangeWords), std::end(kChangeWords)), chosen))
    return fail(error, "expected value X, range LO HI, default X, steps N or text N bytes of HH");
  step.value = kChangeWords[chosen];
  const char* numbers = "expected a number (nan, inf and -inf too)";
  if (step.value == "value" || step.value == "default")
    return real(step.real) || fail(error, numbers);
  if (step.value == "range")
    return (real(step.real) && real(step.secondReal)) || fail(error, numbers);
  if (step.value == "steps")
    return number(step.number, -kLargestNumber, kLargestNumber) ||
           fail(error, "expected a number of steps");
  return text(step, error);
}

bool ArgumentReader::real(double& value) {
  if (done() || !readReal(words_[next_], value)) return false;
  ++next_;
  return true;
}

bool ArgumentReader::text(Step& step, std::string& error) {
  // "text N bytes of HH": N times the byte HH.
  if (!number(step.number, 0, kLongestText) || !optional("bytes") || !optional("of") || done())
    return fail(error, "expected a display text as \"text N bytes of HH\"");
  const std::string& byte = words_[next_++];
  if (byte.size() != 2 || !std::isxdigit(static_cast<unsigned char>(byte[0])) ||
      !std::isxdigit(static_cast<unsigned char>(byte[1])))
    return fail(error, "expected a display text as \"text N bytes of HH\"");
  step.secondNumber = static_cast<int>(std::strtoul(byte.c_str(), nullptr, 16));
  return true;
}

bool ArgumentReader::operation(Step& step, std::string& error) {
  // "Interface.operation", as the fault plan names the host's calls.
  const std::string word = done() ? std::string() : words_[next_];
  const std::size_t dot = word.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == word.size())
    return fail(error, "expected an operation such as IHostParameter.getDisplayText");
  step.text = word;
  ++next_;
  return true;
}

// The kind whose name begins the line, the longest such; null when none.
const StepKind* kindOf(const std::vector<std::string>& words, std::size_t& used) {
  const StepKind* found = nullptr;
  used = 0;
  for (const StepKind& kind : stepKinds()) {
    const std::vector<std::string> name = wordsOf(kind.name);
    if (name.size() <= used || name.size() > words.size() ||
        !std::equal(name.begin(), name.end(), words.begin()))
      continue;
    found = &kind;
    used = name.size();
  }
  return found;
}

// "channel or page": the words that follow `first` in the names of the
// kinds that begin with it and `first` is not all of; empty when none.
std::string followers(const std::string& first) {
  std::vector<std::string> next;
  for (const StepKind& kind : stepKinds()) {
    const std::vector<std::string> name = wordsOf(kind.name);
    if (name.size() > 1 && name[0] == first) next.push_back(name[1]);
  }
  std::string text;
  for (std::size_t i = 0; i < next.size(); ++i)
    text += (i == 0 ? "" : i + 1 == next.size() ? " or " : ", ") + next[i];
  return text;
}

// What else a line that begins with `kind`'s name may be: ' (or "fader
// touch", "fader release")'; empty when nothing.
std::string alternatives(const StepKind& kind) {
  const std::string prefix = std::string(kind.name) + " ";
  std::string text;
  for (const StepKind& other : stepKinds())
    if (std::string(other.name).rfind(prefix, 0) == 0)
      text += (text.empty() ? " (or \"" : ", \"") + stepForm(other) + "\"";
  return text.empty() ? text : text + ")";
}

enum class Line { step, blank, mistake };

Line parseLine(const std::string& text, const std::vector<std::string>& controls, Step& step,
               std::string& error) {
  const std::vector<std::string> words = wordsOf(text.substr(0, text.find('#')));
  if (words.empty()) return Line::blank;
  step.line = joined(words, 0);
  std::size_t used = 0;
  step.kind = kindOf(words, used);
  if (step.kind == nullptr) {
    const std::string next = followers(words[0]);
    error = next.empty() ? "unknown step \"" + words[0] + "\""
                         : "\"" + words[0] + "\" is followed by " + next;
    return Line::mistake;
  }
  ArgumentReader reader(words, used, controls);
  for (Argument argument : step.kind->arguments)
    if (!reader.read(argument, step, error)) {
      error += alternatives(*step.kind);
      return Line::mistake;
    }
  if (!reader.done()) {
    error = "unexpected words after the step";
    return Line::mistake;
  }
  return Line::step;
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
    Step step;
    step.where = name + ":" + std::to_string(lineNumber);
    std::string what;
    const Line read = parseLine(line, controls, step, what);
    if (read == Line::mistake) {
      error = step.where + ": " + what + ": " + step.line;
      return false;
    }
    if (read == Line::step) scenario.steps.push_back(std::move(step));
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

bool parseStep(const std::string& line, const std::vector<std::string>& controls, Step& step,
               std::string& error) {
  step = Step();
  switch (parseLine(line, controls, step, error)) {
    case Line::step:
      return true;
    case Line::blank:
      return fail(error, "no step in the line");
    case Line::mistake:
      break;
  }
  return false;
}

namespace {

std::string quotedPath(const std::string& path) {
  if (path.find(' ') == std::string::npos) return path;
  std::string quoted(1, '"');
  quoted.append(path).push_back('"');
  return quoted;
}

// The arguments of the random sessions' steps.
void writeHostArgument(Argument argument, const Step& step, std::string& line) {
  using A = Argument;
  switch (argument) {
    case A::count:
      line.append(" ").append(std::to_string(step.number));
      break;
    case A::signedTime:
      line.append(step.number > 0 ? " +" : " ").append(std::to_string(step.number)).append(" ms");
      break;
    case A::rowValue:
      line.append(" value ").append(std::to_string(step.secondNumber));
      break;
    case A::every:
      line.append(" every ").append(std::to_string(step.secondNumber)).append(" ms");
      break;
    case A::path:
    case A::operation:
      line.append(" ").append(quotedPath(step.text));
      break;
    case A::change: {
      line += " " + step.value;
      if (step.value == "range") {
        line += " " + realText(step.real) + " " + realText(step.secondReal);
      } else if (step.value == "steps") {
        line += " " + std::to_string(step.number);
      } else if (step.value == "text") {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", step.secondNumber & 0xFF);
        line += " " + std::to_string(step.number) + " bytes of " + byte;
      } else {
        line += " " + realText(step.real);
      }
      break;
    }
    case A::notify:
      if (step.notify) line += " notify";
      break;
    case A::fromCall:
      if (step.number > 1) line.append(" from ").append(std::to_string(step.number));
      break;
    case A::textForm:
      if (!step.value.empty()) line += " text " + step.value;
      break;
    default:
      break;
  }
}

void writeArgument(Argument argument, const Step& step, int& controlsWritten, std::string& line) {
  using A = Argument;
  switch (argument) {
    case A::control:
      line += " " + (controlsWritten++ == 0 ? step.control : step.second);
      break;
    case A::holdTime:
      if (step.number != 0) line.append(" hold ").append(std::to_string(step.number)).append(" ms");
      break;
    case A::time:
      line.append(" ").append(std::to_string(step.number)).append(" ms");
      break;
    case A::clicks:
      line.append(step.number > 0 ? " +" : " ").append(std::to_string(step.number));
      break;
    case A::position:
    case A::number:
      line.append(" ").append(std::to_string(step.number));
      break;
    case A::onOff:
      line += step.number != 0 ? " on" : " off";
      break;
    case A::lampState:
      line += " " + step.value;
      break;
    case A::channel:
    case A::page:
    case A::name:
      line += " " + step.text;
      break;
    case A::parameter:
      line.append(" ").append(quotedPath(step.text)).append(" ").append(step.value);
      break;
    case A::bytes:
      for (unsigned char byte : step.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
      }
      break;
    case A::count:
    case A::signedTime:
    case A::rowValue:
    case A::every:
    case A::path:
    case A::change:
    case A::notify:
    case A::operation:
    case A::fromCall:
    case A::textForm:
      writeHostArgument(argument, step, line);
      break;
  }
}

}  // namespace

std::string writeStep(const Step& step) {
  if (step.kind == nullptr) return "";
  std::string line = step.kind->name;
  int controlsWritten = 0;
  for (Argument argument : step.kind->arguments)
    writeArgument(argument, step, controlsWritten, line);
  return line;
}

}  // namespace Corvalune::Host
