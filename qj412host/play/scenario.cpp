/*
 * Turns scenario text into steps, and steps back into text. parseScenario goes line by line:
 * parseLine cuts the comment, finds the step's kind by its leading words and lets an
 * ArgumentReader consume the rest in the order the kind lists its arguments. Each step is then
 * checked against a model of the project that the earlier steps have already changed, so a wrong
 * name is found before anything runs. Host settings go into the scenario's setup and must precede
 * the first step. writeStep walks the same argument list, so reader and writer have to agree on
 * each argument's form.
 */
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

#include "simhost/core/sim_host.h"
#include "simhost/model/sim_project.h"

namespace Corvalune::Host {

namespace {

// As readNumber's default bounds, this keeps every accepted number within int, so its cast loses
// nothing.
constexpr int kLargestNumber = 100000000;
// The error message for a fader position spells this number out, so the two have to change
// together.
constexpr int kLargestPosition = 16383;
// The longest display text a step sets.
constexpr int kLongestText = 1 << 20;
// change() stores the chosen word itself in the step, and both it and writeHostArgument compare
// against these spellings.
constexpr const char* kChangeWords[] = {"value", "range", "default", "steps", "text"};
constexpr const char* kTextForms[] = {"null", "empty", "overlong", "unterminated"};
constexpr const char* kLampStates[] = {"on", "off", "blinking"};
constexpr int kMostDecimals = 9;

// Splits at any run of white space, so a tab or carriage return never gets into a word. The width
// of the gaps is lost; joined() puts back single spaces.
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

// The whole word has to be a decimal number, with an optional sign: "+5" reads as 5. `value` stays
// as it was on failure. Bounds other than the defaults must lie within int, since the result is
// cast to it.
bool readNumber(const std::string& word, int& value, long long least = -kLargestNumber,
                long long most = kLargestNumber) {
  if (word.empty()) return false;
  // strtoll reports overflow through errno but never clears it, so an older error would otherwise
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(word.c_str(), &end, 10);
  // A word without digits leaves `end` at its first character, so the test for the end of the word
  // refuses it too.
  if (errno != 0 || *end != '\0' || parsed < least || parsed > most) return false;
  value = static_cast<int>(parsed);
  return true;
}

// A real number as a step writes it: nan, inf, -inf, or with the digits
// that read back as the same number.
std::string realText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The longest text of this form, such as -1.7976931348623157e+308, has 24 characters.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A real number with the fewest digits that read back as it: "1e-06".
std::string shortText(double value) {
  char text[40];
  // One digit more is tried each time. 0.16 gives "0.2" with one digit, which reads back as
  // another number, then "0.16" with two, which ends the loop. Seventeen digits are enough for any
  // finite double.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// Takes just these four spellings of the values that are not finite. strtod knows others, such as
// "infinity", but the finite test further down refuses what they give.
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

// The result is always false, so that a reader can set its error and return in one expression, as
// in `number(...) || fail(...)`.
bool fail(std::string& error, const std::string& what) {
  error = what;
  return false;
}

// Reads a step's arguments, in order, from the words after its name.
class ArgumentReader {
 public:
  // The words, the controls and the kind are kept by reference and have to outlive the reader.
  // `first` is the index of the first word after the step's name.
  ArgumentReader(const std::vector<std::string>& words, std::size_t first,
                 const std::vector<std::string>& controls, const StepKind& kind)
      : words_(words), next_(first), controls_(controls), kind_(kind) {}

  // Reads `argument` into its field of `step`; false with `error` when it
  // is not there.
  bool read(Argument argument, Step& step, std::string& error);
  // The readers check what is left before they move next_, so it never passes the end and a test
  // for equality is enough.
  bool done() const { return next_ == words_.size(); }

 private:
  bool control(Step& step, std::string& error);
  // Whether the kind of step may name that control; false with what it is
  // and what the step takes.
  bool allowed(const std::string& name, std::string& error);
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
  // The arguments of the host's settings.
  bool setting(Argument argument, Step& step, std::string& error);
  bool product(Step& step, std::string& error);
  bool portName(Step& step, std::string& error);
  // A word, or words in double quotes, into `text`; false when it is
  // missing or its closing quote is.
  bool quoted(std::string& text, bool& unterminated);
  // ', not "WORD"' with the next word; empty at the end of the line.
  std::string notNext() const { return done() ? std::string() : ", not \"" + words_[next_] + "\""; }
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
  const StepKind& kind_;
  // Control names read so far in this step: the first goes into step.control, a later one into
  // step.second. writeArgument counts the same way when it writes them.
  int controlsRead_ = 0;
};

// Reads the common forms itself and passes the random sessions' forms to host() and the host
// settings' to setting(). A new form needs a case here, in the method it is passed to, and in
// writeArgument.
bool ArgumentReader::read(Argument argument, Step& step, std::string& error) {
  using A = Argument;
  int chosen = 0;
  switch (argument) {
    case A::control:
      return control(step, error);
    case A::time:
      return time(step.number, error);
    case A::holdTime:
      // A hold time that is left out counts as 0, and writeArgument leaves a 0 out again. Anything
      // but the end of the line has to be "hold" here, so no other argument can follow an omitted
      // hold time.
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
      // The index in the list is the number stored, so "off" comes first to be 0 and "on" second
      // to be 1.
      if (!choice({"off", "on"}, step.number)) return fail(error, "expected on or off" + notNext());
      return true;
    case A::lampState:
      // The trailing space lets the state be appended below, which gives "steady on". An empty
      // value means that "steady" was not written, and the tests that follow use it that way.
      step.value = optional("steady") ? "steady " : "";
      if (!choice(step.value.empty()
                      ? std::vector<const char*>(std::begin(kLampStates), std::end(kLampStates))
                      : std::vector<const char*>{"on", "off"},
                  chosen))
        return fail(error, step.value.empty()
                               ? "expected on, off, blinking, steady on or steady off" + notNext()
                               : "expected steady on or steady off" + notNext());
      // choice() has just moved past the state, so the word before next_ is the one that matched.
      step.value += words_[next_ - 1];
      return true;
    case A::channel:
      // Takes the whole rest of the line: a name with spaces needs no quotes, and no argument can
      // come after it. Pages and other names are read the same way.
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
    case A::yesNo:
    case A::decimals:
    case A::product:
    case A::portName:
    case A::thread:
      return setting(argument, step, error);
  }
  return fail(error, "an argument of an unknown form");
}

bool ArgumentReader::control(Step& step, std::string& error) {
  if (done()) return fail(error, "a control name is missing");
  const std::string& name = words_[next_];
  // Only a name from this list gets as far as allowed() and its look-up of the control's kind. The
  // word is consumed after both checks.
  if (std::find(controls_.begin(), controls_.end(), name) == controls_.end())
    return fail(error, "unknown control \"" + name + "\"");
  if (!allowed(name, error)) return false;
  (controlsRead_++ == 0 ? step.control : step.second) = name;
  ++next_;
  return true;
}

// The kind's mask has one bit for each sort of control, at the position of its enum value: a value
// of 2 is tested with 1u << 2, which is 4. With kLamps set, the control must have a lamp as well.
bool ArgumentReader::allowed(const std::string& name, std::string& error) {
  using Kind = Sim::ControlKind;
  const Kind kind = Sim::controlKind(name);
  const bool lampWanted = (kind_.controls & kLamps) != 0;
  if ((kind_.controls & (1u << static_cast<unsigned>(kind))) != 0 &&
      (!lampWanted || Sim::hasLamp(name)))
    return true;
  const char* what = kind == Kind::fader  ? "the fader"
                     : kind == Kind::jog  ? "the jog wheel"
                     : kind == Kind::knob ? "a knob"
                                          : "a key";
  std::string text = "\"" + name + "\" is " + what;
  if (lampWanted) {
    text += " without a lamp";
  }
  text += std::string("; ") + kind_.name + " takes " + controlsForm(kind_.controls);
  // The advice below is about working a control, which is no help for a step that wants a lamp.
  if (lampWanted) return fail(error, text);
  // How that kind of control is worked instead.
  if (kind == Kind::fader)
    text += " (the fader is moved with fader N, touched with fader touch and fader release)";
  else if (kind == Kind::key)
    text += " (a key is worked with press, release, tap, hold and chord)";
  else
    text += " (" + std::string(what) + " is turned with turn " + name + " +N or -N)";
  return fail(error, text);
}

// Reads two words, the number and "ms". They are consumed together once both are right, so that
// notNext() can still name a number that was refused.
bool ArgumentReader::time(int& value, std::string& error) {
  if (next_ + 1 >= words_.size() || words_[next_ + 1] != "ms")
    return fail(error, "expected a time as \"N ms\"");
  if (!readNumber(words_[next_], value, 0))
    return fail(error, "expected a time as \"N ms\", N from 0 to " +
                           std::to_string(kLargestNumber) + notNext());
  next_ += 2;
  return true;
}

// The sign stays in the number, so "-3" is stored as -3. A missing sign counts as plus, and
// writeArgument then writes one.
bool ArgumentReader::clicks(Step& step, std::string& error) {
  const std::string allowed =
      "expected a number of clicks as [+|-]N, N from 1 to " + std::to_string(kLargestNumber);
  if (done()) return fail(error, allowed);
  if (!readNumber(words_[next_], step.number) || step.number == 0)
    return fail(error, allowed + notNext());
  ++next_;
  // The unit is optional and which form was used is not kept: "+3", "+3 click" and "+3 clicks"
  // give the same step.
  int unit = 0;
  choice({"clicks", "click"}, unit);
  return true;
}

// When the word does not fit, it stays unread and `value` keeps what it had, so the caller's
// message can still quote it with notNext().
bool ArgumentReader::number(int& value, int least, int most) {
  int read = 0;
  if (done() || !readNumber(words_[next_], read) || read < least || read > most) return false;
  value = read;
  ++next_;
  return true;
}

// Gives the index rather than the word, because callers store it as it is or look it up in their
// own table. Reordering a list of choices therefore changes what a step means. `chosen` is
// untouched when nothing matches.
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

// Works on the joined rest of the line, not on single words, because the value may contain spaces.
// An unquoted path ends at the first space, and all that follows is the value, with its tolerance
// if there is one.
bool ArgumentReader::parameter(Step& step, std::string& error) {
  const std::string after = rest();
  if (!after.empty() && after[0] == '"') {
    // A path with spaces is written in double quotes.
    const std::size_t close = after.find('"', 1);
    if (close == std::string::npos) return fail(error, "the path's closing quote is missing");
    step.text = after.substr(1, close - 1);
    const std::string value = after.substr(close + 1);
    // A value that touches the closing quote is not taken. It stays empty in a fresh step, and the
    // test below refuses the line.
    if (!value.empty() && value[0] == ' ') step.value = value.substr(1);
  } else if (const std::size_t space = after.find(' '); space != std::string::npos) {
    step.text = after.substr(0, space);
    step.value = after.substr(space + 1);
  }
  if (step.text.empty() || step.value.empty())
    return fail(error, "expected a parameter's path and the value it should have");
  // "VALUE within TOLERANCE": a number, near enough.
  const std::size_t within = step.value.rfind(" within ");
  // Matches only at the very start, which is a tolerance with no value before it. The value then
  // becomes empty and is refused as no number, rather than being taken as a text to compare.
  const std::size_t bare = step.value.rfind("within ", 0);
  // Without a tolerance the value remains free text and need not be a number.
  if (within == std::string::npos && bare == std::string::npos) return true;
  const std::size_t at = within == std::string::npos ? 0 : within + 1;
  // Seven is the length of "within ". In "0.5 within 0.01" the space before it is at 3, so `at` is
  // 4, the tolerance starts at 11, and the value is cut to its first three characters.
  const std::string tolerance = step.value.substr(at + 7);
  double wanted = 0.0;
  // readReal also takes nan and inf, so both need a test of their own: a nan would pass the
  // comparison with 0.
  if (!readReal(tolerance, step.tolerance) || !std::isfinite(step.tolerance) || step.tolerance < 0)
    return fail(error, "expected a tolerance as \"within X\", X a number 0 or more, not \"" +
                           tolerance + "\"");
  step.value = at == 0 ? std::string() : step.value.substr(0, within);
  if (!readReal(step.value, wanted) || !std::isfinite(wanted))
    return fail(error, "a value within a tolerance is a number, not \"" + step.value + "\"");
  return true;
}

// Takes all the words that are left, at least one, so no argument can follow the bytes.
bool ArgumentReader::bytes(Step& step, std::string& error) {
  const char* what = "expected bytes in hexadecimal, such as \"F0 43 10\"";
  if (done()) return fail(error, what);
  for (; !done(); ++next_) {
    const std::string& byte = words_[next_];
    // Both characters are tested because strtoul alone would take a word such as "+F". The casts
    // matter too: isxdigit is undefined for a negative char.
    if (byte.size() != 2 || !std::isxdigit(static_cast<unsigned char>(byte[0])) ||
        !std::isxdigit(static_cast<unsigned char>(byte[1])))
      return fail(error, what);
    step.bytes.push_back(static_cast<unsigned char>(std::strtoul(byte.c_str(), nullptr, 16)));
  }
  return true;
}

// read() passes on just the forms listed here, so the default is reached only when the two
// switches no longer agree.
bool ArgumentReader::host(Argument argument, Step& step, std::string& error) {
  using A = Argument;
  int chosen = 0;
  switch (argument) {
    case A::count:
      return number(step.number, 0, kLargestNumber) || fail(error, "expected a number, 0 or more");
    case A::signedTime:
      // Differs from time() in taking negative numbers. Again both words are consumed together.
      if (next_ + 1 >= words_.size() || words_[next_ + 1] != "ms" ||
          !readNumber(words_[next_], step.number))
        return fail(error, "expected a time as \"[+|-]N ms\"");
      next_ += 2;
      return true;
    case A::rowValue:
      // The bounds are the full range of int, wider than readNumber's defaults. next_ moves on
      // even when the number is refused, which has no effect, as a failed argument ends the parse
      // of the line.
      if (!optional("value") || done() ||
          !readNumber(words_[next_++], step.secondNumber, std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::max()))
        return fail(error, "expected \"value N\", N a 32-bit number");
      return true;
    case A::every:
      if (!optional("every")) return fail(error, "expected \"every N ms\"");
      // Goes into secondNumber, which leaves step.number free for another argument of the same
      // step.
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
      // Without "from" the step begins at the first call. writeHostArgument leaves out a 1 for
      // that reason.
      step.number = 1;
      return !optional("from") || number(step.number, 1, kLargestNumber) ||
             fail(error, "expected \"from N\", N from 1");
    case A::textForm:
      // An empty value stands for no text form, and writeHostArgument then writes nothing.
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

// Puts a quoted text together again from the words the line was split into: "Studio 2" in quotes
// arrives as two words, the first with the opening quote and the second with the closing one. When
// the result is false and `unterminated` is not set, the word was missing or the quotes were
// empty.
bool ArgumentReader::quoted(std::string& text, bool& unterminated) {
  unterminated = false;
  if (done()) return false;
  text = words_[next_++];
  if (text[0] != '"') return true;
  // Words with spaces are written in double quotes.
  while (text.size() < 2 || text.back() != '"') {
    // A lone quote is the first and last character at once. The size test in the loop's condition
    // makes it open the text without also closing it.
    if (done()) {
      unterminated = true;
      return false;
    }
    text += " " + words_[next_++];
  }
  text = text.substr(1, text.size() - 2);
  return !text.empty();
}

// Unlike parameter(), this consumes only the words of the path, so more arguments can follow it.
bool ArgumentReader::path(Step& step, std::string& error) {
  bool unterminated = false;
  if (!quoted(step.text, unterminated))
    return fail(error, unterminated ? "the path's closing quote is missing"
                                    : "a parameter's path is missing");
  return true;
}

bool ArgumentReader::setting(Argument argument, Step& step, std::string& error) {
  using A = Argument;
  int chosen = 0;
  switch (argument) {
    case A::yesNo:
      return choice({"no", "yes"}, step.number) || fail(error, "expected yes or no" + notNext());
    case A::decimals:
      return number(step.number, 0, kMostDecimals) ||
             fail(error, "expected a number of decimals from 0 to " +
                             std::to_string(kMostDecimals) + notNext());
    case A::product:
      return product(step, error);
    case A::portName:
      return portName(step, error);
    case A::thread:
      if (!choice({"main", "worker"}, chosen) || !optional("thread"))
        return fail(error, "expected main thread or worker thread");
      // Only the first word is stored; writeSetting adds "thread" again.
      step.value = chosen == 0 ? "main" : "worker";
      return true;
    default:
      break;
  }
  return fail(error, "an argument of an unknown form");
}

// The name, the version and the build each may be a single word or a quoted text. A missing word
// and a missing quote get the same message, so `unterminated` is not looked at.
bool ArgumentReader::product(Step& step, std::string& error) {
  const char* form =
      "expected a product as NAME version V [build B], in double quotes when it has spaces";
  bool unterminated = false;
  if (!quoted(step.text, unterminated) || !optional("version") || !quoted(step.value, unterminated))
    return fail(error, form);
  // step.second, a second control name in other steps, holds the build here. Empty means that none
  // was given, and writeSetting goes by that.
  step.second.clear();
  if (optional("build") && !quoted(step.second, unterminated)) return fail(error, form);
  return true;
}

bool ArgumentReader::portName(Step& step, std::string& error) {
  // The choice stores 0 for output and 1 for input, which is how writeSetting reads the number.
  bool unterminated = false;
  if (!quoted(step.text, unterminated) || !choice({"output", "input"}, step.number))
    return fail(error,
                "expected a port as NAME input|output, NAME in double quotes when it has spaces");
  return true;
}

bool ArgumentReader::change(Step& step, std::string& error) {
  int chosen = 0;
  if (!choice(std::vector<const char*>(std::begin(kChangeWords), std::end(kChangeWords)), chosen))
    return fail(error, "expected value X, range LO HI, default X, steps N or text N bytes of HH");
  // The word decides which fields count: real for value and default, real and secondReal for
  // range, number for steps, number and secondNumber for text.
  step.value = kChangeWords[chosen];
  const char* numbers = "expected a number (nan, inf and -inf too)";
  if (step.value == "value" || step.value == "default")
    return real(step.real) || fail(error, numbers);
  // The two ends are not compared, so LO may be above HI.
  if (step.value == "range")
    return (real(step.real) && real(step.secondReal)) || fail(error, numbers);
  if (step.value == "steps")
    return number(step.number, -kLargestNumber, kLargestNumber) ||
           fail(error, "expected a number of steps");
  // Whatever is not handled above is read as a text, so a word added to kChangeWords needs a
  // branch of its own before this.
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
  // "text 3 bytes of 41" leaves 3 in number and 65, which is hexadecimal 41, in secondNumber. Only
  // the count and the byte are kept, not the text itself.
  step.secondNumber = static_cast<int>(std::strtoul(byte.c_str(), nullptr, 16));
  return true;
}

bool ArgumentReader::operation(Step& step, std::string& error) {
  // "Interface.operation", as the fault plan names the host's calls.
  const std::string word = done() ? std::string() : words_[next_];
  const std::size_t dot = word.find('.');
  // Checks the form alone: something before the first dot and something after it. An operation
  // that the host does not have passes here.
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
    // The first test keeps the longest match whatever the order of the kinds: once "fader" has
    // matched with one word, only a name of two or more can replace it. The second has to come
    // before std::equal, which would otherwise read past the end of the line's words.
    if (name.size() <= used || name.size() > words.size() ||
        !std::equal(name.begin(), name.end(), words.begin()))
      continue;
    // Points into the table of kinds, so a step's kind is valid only as long as that table is.
    found = &kind;
    used = name.size();
  }
  return found;
}

// "channel, page or index": the words that follow the first `count` of
// `words` in the names of the kinds that begin with them and are longer;
// empty when none.
std::string followers(const std::vector<std::string>& words, std::size_t count) {
  std::vector<std::string> next;
  for (const StepKind& kind : stepKinds()) {
    const std::vector<std::string> name = wordsOf(kind.name);
    // The comparison with words.size() guards the std::equal after it. The last test keeps a word
    // that several names share from being listed twice.
    if (name.size() > count && count <= words.size() &&
        std::equal(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count),
                   name.begin()) &&
        std::find(next.begin(), next.end(), name[count]) == next.end())
      next.push_back(name[count]);
  }
  std::string text;
  for (std::size_t i = 0; i < next.size(); ++i)
    text += (i == 0 ? "" : i + 1 == next.size() ? " or " : ", ") + next[i];
  return text;
}

// What a line that begins with no kind's name begins with instead: the
// words that may follow its longest beginning that some names share.
std::string noKind(const std::vector<std::string>& words) {
  // `count` grows while some name begins with one word more of the line and still goes on after
  // it. If "add channel" were the only name with "add", the line "add track" would stop at 1 and
  // be told that "add" is followed by channel, not "track".
  std::size_t count = 0;
  while (count < words.size() && !followers(words, count + 1).empty()) ++count;
  // words[0] is there because parseLine turns away a line without words first.
  if (count == 0) return "unknown step \"" + words[0] + "\"";
  const std::string begun = joined(
      std::vector<std::string>(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count)),
      0);
  return "\"" + begun + "\" is followed by " + followers(words, count) +
         (count < words.size() ? ", not \"" + words[count] + "\"" : "");
}

// What else a line that begins with `kind`'s name may be: ' (or "fader
// touch", "fader release")'; empty when nothing.
std::string alternatives(const StepKind& kind) {
  // The space at the end keeps to whole words and leaves out the kind itself: "fader " begins
  // "fader touch" but not "fader".
  const std::string prefix = std::string(kind.name) + " ";
  std::string text;
  for (const StepKind& other : stepKinds())
    if (std::string(other.name).rfind(prefix, 0) == 0)
      text += (text.empty() ? " (or \"" : ", \"") + stepForm(other) + "\"";
  return text.empty() ? text : text + ")";
}

// A blank line is neither a step nor a mistake: parseScenario passes over it, while parseStep
// refuses it.
enum class Line { step, blank, mistake };

Line parseLine(const std::string& text, const std::vector<std::string>& controls, Step& step,
               std::string& error) {
  // A "#" starts a comment anywhere, even inside quotes, so no argument can contain one. Without a
  // "#" the whole line is taken.
  const std::vector<std::string> words = wordsOf(text.substr(0, text.find('#')));
  if (words.empty()) return Line::blank;
  // The line without its comment and extra spaces, as error messages show it.
  step.line = joined(words, 0);
  std::size_t used = 0;
  step.kind = kindOf(words, used);
  if (step.kind == nullptr) {
    error = noKind(words);
    return Line::mistake;
  }
  ArgumentReader reader(words, used, controls, *step.kind);
  // Each argument begins at the word where the one before it stopped, so the order in the kind's
  // list is the order in the line.
  for (Argument argument : step.kind->arguments)
    if (!reader.read(argument, step, error)) {
      // A misspelt second word may still match a shorter kind and fail at its argument, so the
      // message also names the longer steps that begin the same way.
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

namespace {

// "a, b and c".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  // The first name is tested before the last, so a single name comes out alone, without an "and".
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// The built-in project as a scenario's steps leave it, for the check of
// the channels, pages and parameters they name before anything runs.
class ProjectNames {
 public:
  explicit ProjectNames(const Sim::SimWorkstation::Setup& setup)
      : project_(host_, setup.audioChannels, setup.midiChannel) {}

  // Whether what the step names is there; false with what is wrong.
  bool check(const Step& step, bool controlRoom, std::string& why);
  // The project after the step: channels added and removed.
  void follow(const Step& step);

 private:
  // Follows the same rule as Rig::channelIndex, so that the check and the run mean the same
  // channel. The last match wins: with a third channel named "2", the text "2" gives index 2, not
  // 1. The result is -1 when there is none.
  int32 channelIndex(const std::string& nameOrNumber) {
    int32 index = -1;
    for (int32 i = 0; i < project_.channelCount(); ++i)
      if (project_.channel(i).name() == nameOrNumber || std::to_string(i + 1) == nameOrNumber)
        index = i;
    return index;
  }
  bool hasParameter(const std::string& path) {
    for (const auto& entry : project_.parameters())
      if (entry.first == path) return true;
    return false;
  }

  // Declared before project_, whose constructor takes it, because members are built in the order
  // of their declaration.
  Sim::SimHost host_;
  Sim::SimProject project_;
};

bool ProjectNames::check(const Step& step, bool controlRoom, std::string& why) {
  for (Argument argument : step.kind->arguments) {
    if (argument == Argument::channel && channelIndex(step.text) < 0) {
      std::vector<std::string> channels;
      for (int32 i = 0; i < project_.channelCount(); ++i)
        channels.push_back(project_.channel(i).name());
      return fail(why, noChannel(step.text, channels));
    }
    if (argument == Argument::page) {
      // The module's pages; the control-room pages only on a host with a
      // control room.
      std::vector<std::string> pages = {"Studio Control", "Monitor Control", "User Assignable"};
      // Removes the first two names, so the control-room pages have to stay at the front of the
      // list.
      if (!controlRoom) pages.erase(pages.begin(), pages.begin() + 2);
      if (std::find(pages.begin(), pages.end(), step.text) == pages.end())
        return fail(why, noPage(step.text, pages));
    }
    if ((argument == Argument::path || argument == Argument::parameter) && !hasParameter(step.text))
      return fail(why, noParameter(step.text));
  }
  return true;
}

// Follows only the steps that add or remove a channel. Another kind that changes the channels
// needs a line here, or later steps are checked against an outdated project.
void ProjectNames::follow(const Step& step) {
  const std::string name = step.kind->name;
  if (name == "add channel") project_.addChannel();
  // parseScenario calls check() first, which refuses a channel argument that matches no channel,
  // so the index is not -1 for such a step.
  if (name == "remove channel") project_.removeChannel(channelIndex(step.text));
}

}  // namespace

std::string noChannel(const std::string& name, const std::vector<std::string>& channels) {
  // With no channels the other message would offer numbers from 1 to 0.
  if (channels.empty()) return "no channel \"" + name + "\" in the project: it has none";
  return "no channel \"" + name + "\" in the project: the channels are " + listed(channels) +
         ", by name or by number from 1 to " + std::to_string(channels.size());
}

std::string noPage(const std::string& name, const std::vector<std::string>& pages) {
  if (pages.empty()) return "no page \"" + name + "\": the module created none";
  return "no page \"" + name + "\": the pages are " + listed(pages);
}

std::string noParameter(const std::string& path) {
  return "no parameter \"" + path +
         "\" in the project: a path as the transcript shows it, such as "
         "Mixer/Channel1/volume, Mixer/Channel1/EQ/4131 or \"KSX Control Room/Studio 2/mute\"";
}

// After a failure `scenario` still holds the settings and steps read before the mistake; it is
// complete only when the result is true. A text with no steps at all is accepted.
bool parseScenario(const std::string& name, const std::string& text,
                   const std::vector<std::string>& controls, Scenario& scenario,
                   std::string& error) {
  scenario = Scenario();
  scenario.name = name;
  ProjectNames project(scenario.setup);
  std::istringstream in(text);
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    // getline stops at the newline, so a Windows line end leaves its carriage return behind.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Step step;
    step.where = name + ":" + std::to_string(lineNumber);
    std::string what;
    Line read = parseLine(line, controls, step, what);
    if (read == Line::step) {
      // A kind with a configure function is a host setting. It is applied here while the text is
      // read, whereas a step is only stored for the session.
      const bool setting = step.kind->configure != nullptr;
      // The session gets the setup when it is built, before it plays a step, so a setting further
      // down would come too late.
      if (setting && !scenario.steps.empty()) {
        what = "host settings come before the first step (at the top of the scenario)";
        read = Line::mistake;
      } else if (!project.check(step, scenario.setup.controlRoom, what)) {
        read = Line::mistake;
      } else if (setting) {
        // Applied at once because the lines below depend on it: controlRoom decides which page
        // names check() accepts.
        step.kind->configure(scenario.setup, step);
        scenario.settings.push_back(std::move(step));
        continue;
      }
    }
    if (read == Line::mistake) {
      // Gives the place, the reason and the line, in the form "demo:3: a name is missing: ...".
      error = step.where + ": " + what + ": " + step.line;
      return false;
    }
    if (read == Line::step) {
      // Comes after check(), so that a step removing a channel is checked while the channel is
      // still there, and before the move, which empties the step.
      project.follow(step);
      scenario.steps.push_back(std::move(step));
    }
  }
  return true;
}

bool readScenarioFile(const std::string& path, const std::vector<std::string>& controls,
                      Scenario& scenario, std::string& error) {
  // Binary mode gives the same bytes on every system; parseScenario drops the carriage returns.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot read the scenario";
    return false;
  }
  std::ostringstream text;
  // An empty file inserts nothing and sets the stream's fail bit, but str() still gives an empty
  // text, which parses as a scenario without steps.
  text << file.rdbuf();
  return parseScenario(path, text.str(), controls, scenario, error);
}

// Checks the form of the line and its control names but not the project: a channel, page or
// parameter that does not exist passes here, unlike in parseScenario.
bool parseStep(const std::string& line, const std::vector<std::string>& controls, Step& step,
               std::string& error) {
  // The readers set only the fields of their own arguments, so anything left from an earlier step
  // would remain.
  step = Step();
  switch (parseLine(line, controls, step, error)) {
    case Line::step:
      return true;
    case Line::blank:
      return fail(error, "no step in the line");
    // parseLine has already filled in `error`.
    case Line::mistake:
      break;
  }
  return false;
}

namespace {

std::string quotedPath(const std::string& path) {
  // Quotes are added only when there is a space to protect, in the form that quoted() and
  // parameter() take apart.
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
      // Only a positive number needs its sign added, since to_string writes the minus itself. Zero
      // is written as "0 ms".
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
        // The mask keeps the byte to two digits, which fit the buffer with their terminator.
        std::snprintf(byte, sizeof byte, "%02X", step.secondNumber & 0xFF);
        line += " " + std::to_string(step.number) + " bytes of " + byte;
      } else {
        // Left for value and default, which both keep their number in step.real.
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

// The arguments of the host's settings.
void writeSetting(Argument argument, const Step& step, std::string& line) {
  using A = Argument;
  switch (argument) {
    case A::yesNo:
      line += step.number != 0 ? " yes" : " no";
      break;
    case A::decimals:
      line.append(" ").append(std::to_string(step.number));
      break;
    case A::product:
      // The version is quoted by the same rule as the name, since product() reads both with
      // quoted().
      line += " " + quotedPath(step.text) + " version " + quotedPath(step.value);
      if (!step.second.empty()) line += " build " + quotedPath(step.second);
      break;
    case A::portName:
      line += " " + quotedPath(step.text) + (step.number != 0 ? " input" : " output");
      break;
    case A::thread:
      line += " " + step.value + " thread";
      break;
    default:
      break;
  }
}

// The counterpart of ArgumentReader::read: what a case writes must be what its reader takes, or
// the line does not parse again. Each case puts its own space in front, so an argument that is
// left out leaves no gap.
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
      // Written without quotes even when it has spaces, because the reader takes the rest of the
      // line as it is.
      line += " " + step.text;
      break;
    case A::parameter:
      line.append(" ").append(quotedPath(step.text)).append(" ").append(step.value);
      // A negative tolerance means that the step has none. The short form keeps 0.01 from being
      // written with seventeen digits.
      if (step.tolerance >= 0) line += " within " + shortText(step.tolerance);
      break;
    case A::bytes:
      for (unsigned char byte : step.bytes) {
        // Room for the space, two digits and the terminator.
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
    case A::yesNo:
    case A::decimals:
    case A::product:
    case A::portName:
    case A::thread:
      writeSetting(argument, step, line);
      break;
  }
}

}  // namespace

// Builds the line from the step's fields, not from step.line, so a change to a field shows in the
// text. A step without a kind gives an empty text.
std::string writeStep(const Step& step) {
  if (step.kind == nullptr) return "";
  std::string line = step.kind->name;
  int controlsWritten = 0;
  for (Argument argument : step.kind->arguments)
    writeArgument(argument, step, controlsWritten, line);
  return line;
}

}  // namespace Corvalune::Host
