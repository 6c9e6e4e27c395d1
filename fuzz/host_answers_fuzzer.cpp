// Fuzz target: what the host answers. The input chooses the host's product,
// version and build texts, the MIDI ports' names, the device's label and its
// stored page setting, and, for the parameters the knobs reach, their ranges,
// stepping, defaults, values and display texts (NaN, infinities, huge values,
// empty texts, texts that fill the whole buffer without a terminator); a
// short session then runs on those answers: the service's product check, the
// device detection, attaching to the mixer, knob turns in every knob mode and
// idle passes, with answers changing between the steps.

#include <cmath>
#include <deque>
#include <limits>

#include "base/fstring.h"
#include "device/qj412_detect.h"
#include "fuzz/fuzz_session.h"
#include "simhost/objects/sim_device_setup.h"

namespace Corvalune::Fuzz {
namespace {

// A text a host could answer: a meaningful one, a long one, one exactly
// filling a display buffer, or any bytes.
std::string answerText(FuzzedDataProvider& in) {
  static constexpr const char* kTexts[] = {"Lumora Grove 4",    "Lumora",
                                           "Pellix 7",          "4.5.0",
                                           "V5.0.1.33",         "4.",
                                           "Build 120",         "",
                                           "Corvalune QJ412-1", "Corvalune QJ412-2",
                                           "-0.0 dB",           "1000 Hz"};
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return kTexts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTexts) - 1)];
    case 1:
      return std::string(in.ConsumeIntegralInRange<std::size_t>(250, 600),
                         static_cast<char>(in.ConsumeIntegralInRange<int>(1, 255)));
    case 2:
      return std::string(255, static_cast<char>(in.ConsumeIntegralInRange<int>(1, 255)));
    default:
      return in.ConsumeRandomLengthString(300);
  }
}

// A text answer that may be null; `storage` keeps it alive.
const char* nullableText(FuzzedDataProvider& in, std::string& storage) {
  if (in.ConsumeIntegralInRange<int>(0, 5) == 0) return nullptr;
  storage = answerText(in);
  return storage.c_str();
}

double answerNumber(FuzzedDataProvider& in) {
  static constexpr double kNumbers[] = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.0,
                                        0.5,
                                        127.0,
                                        -24.0,
                                        24.0,
                                        20000.0,
                                        1e-300,
                                        1e300,
                                        -1e300,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::lowest(),
                                        std::numeric_limits<double>::denorm_min(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
  if (in.ConsumeBool())
    return kNumbers[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNumbers) - 1)];
  return in.ConsumeFloatingPoint<double>();
}

int32 answerInt(FuzzedDataProvider& in) {
  static constexpr int32 kInts[] = {0,
                                    1,
                                    -1,
                                    2,
                                    7,
                                    127,
                                    128,
                                    std::numeric_limits<int32>::max(),
                                    std::numeric_limits<int32>::min()};
  if (in.ConsumeBool())
    return kInts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kInts) - 1)];
  return in.ConsumeIntegral<int32>();
}

// One of the parameters that the knobs reach on the first channel.
Sim::SimParameter& someParameter(FuzzedDataProvider& in, Sim::SimProject& project) {
  Sim::SimChannel& channel = project.channel(in.ConsumeIntegralInRange<int32>(0, 1));
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return channel.pan();
    case 1:
      return channel.eq(in.ConsumeIntegralInRange<int32>(Sim::SimChannel::kFirstEqTag,
                                                         Sim::SimChannel::kLastEqTag));
    case 2:
      return channel.quickControl(
          in.ConsumeIntegralInRange<int32>(1, Sim::SimChannel::kQuickControlCount));
    default:
      return channel.send(in.ConsumeIntegralInRange<int32>(1, Sim::SimChannel::kSendCount));
  }
}

// Changes one answer of one parameter.
void changeParameter(FuzzedDataProvider& in, Sim::SimProject& project) {
  Sim::SimParameter& parameter = someParameter(in, project);
  switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: {
      const double minimum = answerNumber(in);
      parameter.setRange(minimum, answerNumber(in));
      break;
    }
    case 1: {
      const int32 minimum = answerInt(in);
      parameter.setIntRange(minimum, answerInt(in));
      break;
    }
    case 2:
      parameter.setStepCount(answerInt(in));
      break;
    case 3:
      if (in.ConsumeBool())
        parameter.setDefault(answerNumber(in));
      else
        parameter.setDefault(std::nullopt);
      break;
    case 4:
      parameter.setCurrent(answerNumber(in));
      break;
    case 5:
      parameter.setFixedText(answerText(in));
      break;
    default:
      parameter.setHostEditing(in.ConsumeBool());
      break;
  }
}

// An identifier in its text form, as a host may write one: a text that
// parses must give the same identifier back through its own text form.
void identifierText(FuzzedDataProvider& in) {
  std::string text;
  if (in.ConsumeBool()) {
    // The form's layout with any characters in the digits' places.
    text = "{00000000-0000-0000-0000-000000000000}";
    for (char& c : text)
      if (c == '0') c = static_cast<char>(in.ConsumeIntegral<uint8>());
  } else {
    text = answerText(in);
  }
  FUID identifier;
  if (!identifier.fromString(text.c_str())) return;
  char written[FUID::kTextSize];
  identifier.toString(written);
  FUID again;
  check(again.fromString(written) && again == identifier, "an identifier's text reads back");
}

// The factory's records as a host reads them, each version of the class
// record at an index the input chooses: a row answers kResultOk and the same
// class in every version (the wide texts the narrow ones widened), any other
// index or a null record kInvalidArgument.
void factoryRecords(FuzzedDataProvider& in, Session& session) {
  IPluginFactory* factory = session.workstation.factory();
  FactoryInfo about{};
  check(factory->readFactoryInfo(&about) == kResultOk &&
            factory->readFactoryInfo(nullptr) == kResultOk,
        "the factory's own record");
  const int32 count = factory->classCount();
  const int32 index =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<int32>(-1, count) : in.ConsumeIntegral<int32>();
  const bool row = index >= 0 && index < count;
  ClassInfo basic{};
  check((factory->readClassInfo(index, &basic) == kResultOk) == row, "a class record by index");
  check(factory->readClassInfo(index, nullptr) == kInvalidArgument, "no class record into null");
  void* object = nullptr;
  CountedRef<IPluginFactory2> second;
  if (factory->queryInterface(IID_IPluginFactory2.bytes(), &object) == kResultOk)
    second = CountedRef<IPluginFactory2>::adopt(static_cast<IPluginFactory2*>(object));
  CountedRef<IPluginFactory3> third;
  if (factory->queryInterface(IID_IPluginFactory3.bytes(), &object) == kResultOk)
    third = CountedRef<IPluginFactory3>::adopt(static_cast<IPluginFactory3*>(object));
  check(second && third, "the factory answers its later versions");
  ClassInfoExtended extended{};
  check((second->readClassInfoExtended(index, &extended) == kResultOk) == row,
        "an extended class record by index");
  check(second->readClassInfoExtended(index, nullptr) == kInvalidArgument,
        "no extended record into null");
  ClassInfoWide wide{};
  check((third->readClassInfoWide(index, &wide) == kResultOk) == row, "a wide class record");
  check(third->readClassInfoWide(index, nullptr) == kInvalidArgument, "no wide record into null");
  if (!row) return;
  check(std::memcmp(basic.classId, extended.classId, sizeof basic.classId) == 0 &&
            std::memcmp(basic.classId, wide.classId, sizeof basic.classId) == 0,
        "every version names the same class");
  // The wide name read back in 8 bits is the narrow one.
  String name;
  name.assign(extended.name);
  check(name.toWide() &&
            std::memcmp(name.wideText(), wide.name, sizeof(char16) * (name.length() + 1)) == 0,
        "the wide name is the narrow one widened");
  check(name.toNarrow(Platform::kCodePageAnsi) && std::strcmp(name.narrowText(), basic.name) == 0,
        "the wide name narrows back");
}

// A text the host could hand over, through the foundation string: widened
// from the host's code page and narrowed to the input's code page and back.
// A text of 8-bit characters survives the way through 16 bits in the host's
// code page (every byte has its character there) and through UTF-8 when it
// is one.
void textConversions(FuzzedDataProvider& in) {
  static constexpr uint32 kCodePages[] = {Platform::kCodePageAnsi, Platform::kCodePageUtf8, 1252,
                                          437, 0xFFFFFFFFu};
  const uint32 codePage =
      kCodePages[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kCodePages) - 1)];
  const std::string text = answerText(in);
  String string;
  string.assign(text.c_str());
  const std::string given(string.narrowText());
  if (!string.toWide()) return;
  check(string.isWide() || given.empty(), "a widened text is wide");
  const int32 length = string.length();
  for (int32 i = 0; i <= length; ++i) (void)string.wideCharAt(static_cast<uint32>(i));
  if (string.toNarrow(codePage)) {
    check(!string.isWide(), "a narrowed text is narrow");
    const std::string narrowed(string.narrowText());
    if (codePage == Platform::kCodePageAnsi || codePage == 1252)
      check(narrowed == given, "a text of the host's code page comes back whole");
    String back;
    back.assign(narrowed.c_str());
    (void)back.toNarrow(codePage);
    (void)back.narrowCharAt(0);
  }
}

// The device detection in the host's order, on ports the input names (kept
// in `ports`, which outlives the session) and with the device list's answers
// it chooses.
void detect(FuzzedDataProvider& in, Session& session, std::deque<Sim::SimPort>& ports) {
  Sim::SimWorkstation& workstation = session.workstation;
  std::string storage;
  for (int n = in.ConsumeIntegralInRange<int>(0, 5); n > 0; --n) {
    const char* name = nullableText(in, storage);
    Sim::SimPort& port = ports.emplace_back(name, in.ConsumeBool());
    if (in.ConsumeBool()) port.setType(in.ConsumeBool() ? "audio" : "");
    if (in.ConsumeBool()) port.setDomain(in.ConsumeBool() ? "network" : "");
    workstation.ports().add(&port);
  }
  workstation.deviceList().setFindAnswer(in.ConsumeIntegralInRange<int32>(-1, 2));
  workstation.deviceList().setCreatedDevice(
      in.ConsumeBool() ? workstation.createdDevice().asObject() : nullptr);
  std::string error;
  check(workstation.runDetection(error), "the detection object");
  for (const Sim::SimPort& port : ports)
    check(port.extraReferences() == 0 && port.overReleases() == 0, "ports are borrowed");
  // The module remembers a registered controller for the process; the next
  // run is a process of its own.
  controllerRegistered.store(false);
}

// One step of the session on the answers chosen: knob turns and modes,
// answers changing, the clock and idle passes, the selection, and the texts,
// identifiers and records a host reads.
void step(FuzzedDataProvider& in, Session& session) {
  switch (in.ConsumeIntegralInRange<int>(0, 10)) {
    case 0:
    case 1: {
      // A knob turn: "Pan" or an EQ knob, any relative amount.
      const int32 control = in.ConsumeIntegralInRange<int32>(kPan, kEQ4_Gain);
      session.remote()->controlInput(control == kValueKnob ? kPan : control,
                                     in.ConsumeIntegralInRange<int32>(0, 127));
      session.settle();
      break;
    }
    case 2:
      changeParameter(in, session.project);
      session.answersChanged = true;
      break;
    case 3:
      session.host.advance(in.ConsumeIntegralInRange<int32>(0, 3000));
      session.hostIdle(in.ConsumeIntegralInRange<int>(1, 3));
      break;
    case 4:
      // The knob mode chord, then the modes' own keys.
      session.remote()->controlInput(in.ConsumeBool() ? kEQType : kAllBypass, 127);
      if (in.ConsumeBool()) session.remote()->controlInput(kAllBypass, 127);
      session.remote()->controlInput(kEQType, 0);
      session.remote()->controlInput(kAllBypass, 0);
      session.settle();
      session.hostIdle();
      break;
    case 5:
      session.project.select(in.ConsumeIntegralInRange<int32>(0, 1));
      session.hostIdle();
      break;
    case 6:
      session.remote()->controlInput(in.ConsumeIntegralInRange<int32>(kEQ1_ON, kEQ4_ON),
                                     in.ConsumeBool() ? 127 : 0);
      break;
    case 7:
      identifierText(in);
      break;
    case 9:
      factoryRecords(in, session);
      break;
    case 10:
      textConversions(in);
      break;
    default:
      // Automation writing and playback as the host's lamps say.
      const int32 lamp = in.ConsumeBool() ? kAutoW : kPlay;
      session.remote()->controlFeedback(controlTable, lamp, in.ConsumeBool() ? 127 : 0);
      session.settle();
      break;
  }
}

void run(FuzzedDataProvider& in) {
  std::deque<Sim::SimPort> ports;
  Session session(Session::Controller::kDetected);
  std::string name, version, build, label, bank;
  session.project.product.setName(nullableText(in, name));
  session.project.product.setVersion(nullableText(in, version));
  session.project.product.setBuild(nullableText(in, build));
  session.workstation.framework().setLabel(nullableText(in, label));
  if (in.ConsumeBool()) {
    std::string page;
    const char* text = nullableText(in, page);
    if (text != nullptr) session.workstation.settings().set(label, "defaultBank", text);
  }
  for (int n = in.ConsumeIntegralInRange<int>(0, 12); n > 0; --n) {
    changeParameter(in, session.project);
    session.answersChanged = true;
  }

  const bool serviceReady = session.startService();
  if (serviceReady) detect(in, session, ports);
  // Without the service's host root the remote object cannot connect; the
  // host then ends it unconnected.
  if (!session.connectRemote()) return;
  if (serviceReady) {
    // The device is in the project whatever the detection found: the worker
    // runs and the knobs' input reaches the parameters.
    session.project.setDevicePresent(true);
    session.attach();
  }

  int32 steps = 0;
  while (in.remaining_bytes() > 0 && ++steps < 400) step(in, session);
  session.settle();
  session.hostIdle();
}

}  // namespace
}  // namespace Corvalune::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Corvalune::Fuzz::run(in);
  return 0;
}
