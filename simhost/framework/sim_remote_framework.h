#pragma once

// The host's remote-device framework: the object handed to connectHost, with
// the pages, assignables, maps and control-room pages it creates. Every call
// is recorded in the host's log, in order, as "<object>.<operation>(<args>)":
//
//   remote.setFeature(midi, 1)            remote.declareControl(FaderPos)
//   remote.createPage(Studio Control)     page[Studio Control].addMode(Default)
//   page[P].bindParameter(Default, Mute, Mixer, -2, mute, 769)
//   page[P].createAssignable(Wheel, Jog, 0, -1, 0)
//   assignable[P/Jog].assignControl(Jog Mode, NexusKnob, wheel)
//   map[P/Studio Map].setMapCount(4)
//   page[P].bindControlRoom(CR Studio 1, ValueButton, KSX Control Room, 0, mute, 769, Studio Map)
//   remote.sendControlValue(46, 0)        remote.sendSysEx(F0 43 10 3E 15 00 01 F7)
//
// Texts are logged as given, null as "null"; a map argument by its name. A
// placeholder position is an unexpected call (sim_unexpected.h), logged as
// "page[P].reserved5 UNEXPECTED".
// What was handed over is also kept for inspection: the declared control
// rows (as pointers), the default command rows, every system-exclusive
// message with its bytes, calling thread and times, every control value.
//
// Worker threads call sendSysEx and sendControlValue; the framework accepts
// every call from any thread. Any createPage, createAssignable or createMap
// and any page's IControlRoomPage can be made to answer null. Objects are
// owned by the framework and answered borrowed, except IControlRoomPage and
// IHostObject, which are counted as queries are. Every operation that
// answers something consults the host's fault plan (sim_fault_plan.h).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/object_model.h"
#include "host/remote_framework.h"
#include "simhost/core/sim_host.h"
#include "simhost/core/sim_object.h"

namespace Corvalune::Sim {

class SimRemoteFramework;

// One declaration that ties a control to what the host does with it, as
// the page received it.
struct SimBinding {
  enum class Kind { parameter, command, controlRoom, assignable, function };
  Kind kind = Kind::parameter;
  std::string mode;
  std::string control;
  std::string object;     // parameter, control room: the object; assignable: its name
  int32 selector = 0;     // parameter: channel selector; control room: index
  std::string parameter;  // parameter, control room: the parameter; command: the command;
                          // assignable: the role; function: the slot
  std::string category;   // command: the category; control room: the map's name
  int32 flags = 0;
};

// Told what the module asks of the framework, on the caller's thread, after
// the call was recorded: the host's own handling of input, pages and modes.
class SimFrameworkListener {
 public:
  virtual void dispatched(int32 control, int32 value) = 0;
  virtual void pageSelected(const std::string& name) = 0;
  virtual void modeSelected(const std::string& name) = 0;

 protected:
  ~SimFrameworkListener() = default;
};

class SimRemoteMap : public SimUnknown<IRemoteMap> {
 public:
  SimRemoteMap(SimRemoteFramework& framework, std::string pageName, std::string name);

  void PLUGIN_API reserved3() override;
  void PLUGIN_API reserved4() override;
  void PLUGIN_API setMapCount(int32 count) override;

  const std::string& name() const { return name_; }
  const std::string& logName() const { return logName_; }

 private:
  SimRemoteFramework& framework_;
  std::string name_;
  std::string logName_;
};

class SimRemoteAssignable : public SimUnknown<IRemoteAssignable> {
 public:
  SimRemoteAssignable(SimRemoteFramework& framework, std::string pageName, std::string name);

  void PLUGIN_API reserved3() override;
  void PLUGIN_API reserved4() override;
  void PLUGIN_API assignControl(const char* mode, const char* control, const char* role) override;
  void PLUGIN_API assignFunction(const char* mode, const char* control, const char* slot,
                                 int32 reserved) override;
  void PLUGIN_API setDefaultAssignment(const char* name) override;

  const std::string& logName() const { return logName_; }

 private:
  SimRemoteFramework& framework_;
  std::string pageName_;
  std::string name_;
  std::string logName_;
};

// A page; it also answers IControlRoomPage unless that is withheld.
class SimRemotePage : public SimUnknown<IRemotePage, IControlRoomPage> {
 public:
  SimRemotePage(SimRemoteFramework& framework, std::string name);

  // --- IRemotePage and IControlRoomPage ---------------------------------------
  void PLUGIN_API reserved3() override;
  void PLUGIN_API reserved4() override;
  void PLUGIN_API addMode(const char* name) override;
  void PLUGIN_API bindParameter(const char* mode, const char* control, const char* object,
                                int32 selector, const char* parameter, int32 flags) override;
  void PLUGIN_API bindCommand(const char* mode, const char* control, const char* category,
                              const char* command, int32 flags) override;
  IRemoteAssignable* PLUGIN_API createAssignable(const char* kind, const char* name, int32 number,
                                                 int32 reservedA, int32 reservedB) override;
  void PLUGIN_API reserved9() override;
  IRemoteMap* PLUGIN_API createMap(const char* kind, const char* name) override;
  void PLUGIN_API reserved5() override;
  void PLUGIN_API reserved6() override;
  void PLUGIN_API reserved7() override;
  void PLUGIN_API reserved8() override;
  void PLUGIN_API reserved10() override;
  void PLUGIN_API reserved11() override;
  void PLUGIN_API bindControlRoom(const char* mode, const char* control, const char* object,
                                  int32 index, const char* parameter, int32 flags,
                                  IRemoteMap* map) override;

  const std::string& name() const { return name_; }
  const std::string& logName() const { return logName_; }
  // The modes in the order they were added.
  std::vector<std::string> modes() const;
  // Every binding declared on the page, its assignables' included, in order.
  const std::vector<SimBinding>& bindings() const { return bindings_; }
  void addBinding(SimBinding binding) { bindings_.push_back(std::move(binding)); }

 private:
  void record(const std::string& call);

  SimRemoteFramework& framework_;
  std::string name_;
  std::string logName_;
  std::vector<std::string> modes_;
  static constexpr std::size_t kBindingsExpected = 80;
  std::vector<SimBinding> bindings_;
};

// One sendSysEx call.
struct SysExRecord {
  std::vector<uint8> bytes;  // F0 through F7 (at most kMaxSysExLength bytes are read)
  std::uint32_t threadId = 0;
  std::int32_t hostTime = 0;                 // the simulated clock
  std::chrono::steady_clock::time_point at;  // real time, for worker-thread periods
};

// One sendControlValue call.
struct ControlValueRecord {
  const ControlDescriptor* table = nullptr;
  int32 control = 0;
  int32 value = 0;
  std::uint32_t threadId = 0;
};

struct DefaultCommandRow {
  std::string slot;
  std::string category;
  std::string command;
  bool operator==(const DefaultCommandRow&) const = default;
};

class SimRemoteFramework : public SimUnknown<IRemoteHost, IHostObject> {
 public:
  static constexpr std::size_t kMaxSysExLength = 1024;

  explicit SimRemoteFramework(SimHost& host, const char* label = "QJ412");
  ~SimRemoteFramework();

  // --- IRemoteHost ------------------------------------------------------------
  bool PLUGIN_API setFeature(int32 code, int32 value) override;
  void PLUGIN_API reserved4(int32) override;
  void PLUGIN_API reserved5(int32) override;
  bool PLUGIN_API answerA() override;
  bool PLUGIN_API answerB() override;
  void PLUGIN_API defaultActivate() override;
  void PLUGIN_API setDefaultCommands(const DefaultCommand* table, int32 rows) override;
  IRemotePage* PLUGIN_API createPage(const char* name) override;
  void PLUGIN_API reserved11(int32) override;
  void PLUGIN_API defaultRelayC(int32 value) override;
  void PLUGIN_API reserved13(int32) override;
  void PLUGIN_API reserved14(int32, int32, int32, int32) override;
  void PLUGIN_API dispatchInput(int32 control, int32 value) override;
  void PLUGIN_API sendControlValue(const ControlDescriptor* table, int32 control,
                                   int32 value) override;
  void PLUGIN_API reserved17(int32, int32, int32) override;
  void PLUGIN_API sendSysEx(const uint8* message) override;
  void PLUGIN_API selectPage(const char* name) override;
  void PLUGIN_API selectMode(const char* name) override;
  void PLUGIN_API reserved21() override;
  void PLUGIN_API declareControl(const ControlDescriptor* control) override;
  void PLUGIN_API reserved23(int32, int32) override;
  void PLUGIN_API reserved24(int32) override;
  void PLUGIN_API reserved25(int32) override;
  void PLUGIN_API reserved26(int32, int32) override;
  void PLUGIN_API reserved27(int32, int32, int32) override;
  void PLUGIN_API reserved28(int32, int32, int32) override;
  void PLUGIN_API reserved29(int32, int32, int32, int32, int32, int32) override;
  void PLUGIN_API reserved30(int32, int32, int32, int32, int32) override;
  void PLUGIN_API reserved31(int32, int32, int32, int32) override;
  void PLUGIN_API reserved32(int32, int32, int32, int32) override;
  void PLUGIN_API reserved33(int32, int32, int32) override;
  void PLUGIN_API reserved34(int32, int32) override;

  // --- IHostObject: the device's settings section is its label -------------------
  const char* PLUGIN_API getName() override;
  const char* PLUGIN_API getLabel() override;
  void PLUGIN_API reserved5() override;
  void PLUGIN_API reserved6() override;
  void PLUGIN_API reserved7() override;
  IHostValue* PLUGIN_API getMember(const char* name) override;
  IHostValue* PLUGIN_API getParameterByTag(int32 tag) override;
  int32 PLUGIN_API countChildren() override;
  IHostObject* PLUGIN_API getChild(int32 index) override;

  // --- what the test sets -------------------------------------------------------
  // The answer to the control-room question "?scr".
  void setControlRoomAnswer(bool answer) { controlRoomAnswer_ = answer; }
  // Whether the host reports a mode again that the module selects while it
  // is already active (a page's mode when the page returns); the default
  // reports a mode only when it changes.
  void setReportsModeAgain(bool again) { reportsModeAgain_ = again; }
  bool reportsModeAgain() const { return reportsModeAgain_; }
  void setAnswers(bool a, bool b) {
    answerA_ = a;
    answerB_ = b;
  }
  // Null makes getLabel answer null.
  void setLabel(const char* label);
  // Runs inside selectMode before the host reads the mode's name, as a host
  // that reports the mode change back at once does.
  void setOnSelectMode(std::function<void()> hook) { onSelectMode_ = std::move(hook); }
  // Runs inside sendControlValue before the value is taken, with the control
  // and the value: what the host does meanwhile lands before it. Set it
  // while no worker thread sends.
  void setOnControlValue(std::function<void(int32 control, int32 value)> hook) {
    onControlValue_ = std::move(hook);
  }
  // createPage / createMap answer null for that name; createAssignable for
  // that assignable name on every page, or for "<page>/<name>" on one.
  void failPage(const std::string& name) { failedPages_.insert(name); }
  void failAssignable(const std::string& name) { failedAssignables_.insert(name); }
  void failMap(const std::string& name) { failedMaps_.insert(name); }
  // Pages created afterwards with that name do not answer IControlRoomPage.
  void withholdControlRoomPage(const std::string& pageName) {
    noControlRoomPages_.insert(pageName);
  }
  // Carries out the host's handling of dispatchInput, selectPage and
  // selectMode; null records them only.
  void setListener(SimFrameworkListener* listener) { listener_ = listener; }

  // --- what the test reads --------------------------------------------------------
  SimHost& host() { return host_; }
  // The page created under that name (the first one), or null.
  SimRemotePage* page(const std::string& name);
  std::vector<std::string> pageNames() const;
  const std::vector<const ControlDescriptor*>& declaredControls() const { return controls_; }
  const std::vector<DefaultCommandRow>& defaultCommands() const { return defaultCommands_; }
  std::vector<SysExRecord> sysExMessages() const;
  std::vector<ControlValueRecord> controlValues() const;
  // Waits until at least `count` system-exclusive messages have arrived, up
  // to `timeoutMs` of real time; true when they did.
  bool waitForSysEx(std::size_t count, int timeoutMs);
  // References that the module still holds on the framework's objects
  // (IHostObject, IControlRoomPage), and releases below the owner's.
  int32 heldReferences() const;
  int32 overReleasesTotal() const;

  // For the framework's own objects.
  void record(const std::string& call);
  bool recording() const { return host_.recording(); }
  // "page[P].reserved3": logged and reported as an unexpected call.
  void unexpected(const std::string& call);
  bool assignableFails(const std::string& pageName, const std::string& name) const;
  bool mapFails(const std::string& name) const { return failedMaps_.count(name) != 0; }
  SimRemoteAssignable* addAssignable(const std::string& pageName, const std::string& name);
  SimRemoteMap* addMap(const std::string& pageName, const std::string& name);
  // The log name of one of this framework's maps, "null", or "unknown".
  std::string mapName(IRemoteMap* map) const;

 private:
  SimHost& host_;
  mutable Platform::CriticalSection lock_;  // guards what worker threads touch
  Platform::Event* sysExArrived_ = nullptr;
  bool controlRoomAnswer_ = false;
  bool reportsModeAgain_ = false;
  std::function<void()> onSelectMode_;
  std::function<void(int32, int32)> onControlValue_;
  SimFrameworkListener* listener_ = nullptr;
  bool answerA_ = false;
  bool answerB_ = false;
  bool hasLabel_ = true;
  std::string label_;
  std::set<std::string> failedPages_;
  std::set<std::string> failedAssignables_;
  std::set<std::string> failedMaps_;
  std::set<std::string> noControlRoomPages_;
  std::deque<std::unique_ptr<SimRemotePage>> pages_;
  std::deque<std::unique_ptr<SimRemoteAssignable>> assignables_;
  std::deque<std::unique_ptr<SimRemoteMap>> maps_;
  std::vector<const ControlDescriptor*> controls_;
  std::vector<DefaultCommandRow> defaultCommands_;
  std::vector<SysExRecord> sysEx_;
  std::vector<ControlValueRecord> controlValues_;
};

// "F0 43 10 3E 15 00 01 F7".
std::string hexBytes(const std::vector<uint8>& bytes);
// "midi", or the number when the code is not four printable characters.
std::string fourCCText(int32 code);

}  // namespace Corvalune::Sim
