/*
 * Plays the host's side of the remote-device interfaces and keeps what the module declares and
 * sends, for a test to read back. The module creates pages on the framework, and assignables and
 * maps on a page; the framework owns them all, and they go back to it for logging and for finding
 * their page. Operations that can fail usually log the call, consult the fault plan and only then
 * act. Sent control values and system-exclusive messages are guarded by lock_, because they may
 * come from several threads; the lists of declarations are not.
 */
#include "simhost/framework/sim_remote_framework.h"

#include <cstdio>

namespace Corvalune::Sim {

namespace {

// Makes a null pointer printable and storable: bindings, modes and the lookups of configured
// failures all see the word "null" for it.
std::string text(const char* value) { return value != nullptr ? value : "null"; }
std::string number(int32 value) { return std::to_string(value); }

// Joins the parts with ", " inside parentheses, so "Mix" and "3" give "(Mix, 3)". The parts must
// convert to std::string, which is why callers pass integers through number().
template <class... Parts>
std::string arguments(const Parts&... parts) {
  std::string result;
  ((result += (result.empty() ? "" : ", ") + std::string(parts)), ...);
  return "(" + result + ")";
}

}  // namespace

std::string hexBytes(const std::vector<uint8>& bytes) {
  std::string result;
  // Room for two hex digits and the terminating zero that snprintf writes.
  char byte[4];
  for (uint8 value : bytes) {
    std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(value));
    if (!result.empty()) result += ' ';
    result += byte;
  }
  return result;
}

// Reads the code from its highest byte down, so 0x3F736372 gives "?scr". One byte outside
// printable ASCII turns the whole answer into the decimal number: 1 gives "1".
std::string fourCCText(int32 code) {
  // Shifted as unsigned, so that a negative code does not drag its sign bit along.
  const auto bits = static_cast<std::uint32_t>(code);
  std::string result;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((bits >> shift) & 0xFF);
    // Bytes from 0x80 up are rejected whether char is signed or not: they are negative and fall
    // below 0x20, or they exceed 0x7E.
    if (c < 0x20 || c > 0x7E) return std::to_string(code);
    result += c;
  }
  return result;
}

// --- SimRemoteMap ------------------------------------------------------------------

SimRemoteMap::SimRemoteMap(SimRemoteFramework& framework, std::string pageName, std::string name)
    : framework_(framework), name_(name), logName_("map[" + pageName + "/" + name + "]") {
  answer(IID_FUnknown, static_cast<IRemoteMap*>(this));
  // The log name, such as "map[Mixer/Curve]", is also the name in the fault plan, so a plan can
  // single out one map.
  useFaultPlan(&framework.host().faults(), logName_);
}

void PLUGIN_API SimRemoteMap::reserved3() { framework_.unexpected(logName_ + ".reserved3"); }
void PLUGIN_API SimRemoteMap::reserved4() { framework_.unexpected(logName_ + ".reserved4"); }

void PLUGIN_API SimRemoteMap::setMapCount(int32 count) {
  // Checked before the text is put together, so that a host with recording off does not pay for
  // formatting. The count is only logged and not kept.
  if (framework_.recording())
    framework_.record(logName_ + ".setMapCount" + arguments(number(count)));
}

// --- SimRemoteAssignable -----------------------------------------------------------

SimRemoteAssignable::SimRemoteAssignable(SimRemoteFramework& framework, std::string pageName,
                                         std::string name)
    : framework_(framework),
      pageName_(pageName),
      name_(name),
      logName_("assignable[" + pageName + "/" + name + "]") {
  answer(IID_FUnknown, static_cast<IRemoteAssignable*>(this));
  // As with maps, the log name doubles as the fault plan's name for this object.
  useFaultPlan(&framework.host().faults(), logName_);
}

void PLUGIN_API SimRemoteAssignable::reserved3() { framework_.unexpected(logName_ + ".reserved3"); }
void PLUGIN_API SimRemoteAssignable::reserved4() { framework_.unexpected(logName_ + ".reserved4"); }

void PLUGIN_API SimRemoteAssignable::assignControl(const char* mode, const char* control,
                                                   const char* role) {
  if (framework_.recording())
    framework_.record(logName_ + ".assignControl" +
                      arguments(text(mode), text(control), text(role)));
  // The page is looked up by name at the time of the call, and the binding goes into its list even
  // when recording is off. Without such a page the call is only logged. In the binding, this
  // assignable's name stands where a parameter binding has its object, and the role where that one
  // has its parameter.
  if (SimRemotePage* page = framework_.page(pageName_))
    page->addBinding(
        {SimBinding::Kind::assignable, text(mode), text(control), name_, 0, text(role), "", 0});
}

void PLUGIN_API SimRemoteAssignable::assignFunction(const char* mode, const char* control,
                                                    const char* slot, int32 reserved) {
  if (framework_.recording())
    framework_.record(logName_ + ".assignFunction" +
                      arguments(text(mode), text(control), text(slot), number(reserved)));
  // Stored like assignControl, with the slot in the role's place. The reserved number appears in
  // the log only.
  if (SimRemotePage* page = framework_.page(pageName_))
    page->addBinding(
        {SimBinding::Kind::function, text(mode), text(control), name_, 0, text(slot), "", 0});
}

// Leaves no binding on the page; a test can see this call only in the log.
void PLUGIN_API SimRemoteAssignable::setDefaultAssignment(const char* name) {
  if (framework_.recording())
    framework_.record(logName_ + ".setDefaultAssignment" + arguments(text(name)));
}

// --- SimRemotePage -------------------------------------------------------------------

SimRemotePage::SimRemotePage(SimRemoteFramework& framework, std::string name)
    : framework_(framework), name_(name), logName_("page[" + name + "]") {
  answer(IID_FUnknown, static_cast<IRemotePage*>(this));
  // A second interface of the same object. Its address can differ from that of IRemotePage, so the
  // cast has to come before the pointer is stored as void*. createPage may withhold this answer
  // afterwards.
  answer(IID_IControlRoomPage, static_cast<IControlRoomPage*>(this));
  useFaultPlan(&framework.host().faults(), logName_);
  // A page takes a binding for each mode and control the module declares
  // on it, sixty-odd: room for them from the start, instead of the list
  // growing and moving its texts on every connect.
  bindings_.reserve(kBindingsExpected);
}

// Puts the page's name in front of the call. Callers that format arguments test recording()
// themselves first, because the argument text is built before this check is reached.
void SimRemotePage::record(const std::string& call) {
  if (framework_.recording()) framework_.record(logName_ + "." + call);
}

// Declarations arrive on the host thread only, so the page needs no lock.
std::vector<std::string> SimRemotePage::modes() const { return modes_; }

// The placeholders report under the page's log name, so an allowance for "page[" covers those of
// every page, and a longer prefix those of one.
void PLUGIN_API SimRemotePage::reserved3() { framework_.unexpected(logName_ + ".reserved3"); }
void PLUGIN_API SimRemotePage::reserved4() { framework_.unexpected(logName_ + ".reserved4"); }
void PLUGIN_API SimRemotePage::reserved5() { framework_.unexpected(logName_ + ".reserved5"); }
void PLUGIN_API SimRemotePage::reserved6() { framework_.unexpected(logName_ + ".reserved6"); }
void PLUGIN_API SimRemotePage::reserved7() { framework_.unexpected(logName_ + ".reserved7"); }
void PLUGIN_API SimRemotePage::reserved8() { framework_.unexpected(logName_ + ".reserved8"); }
void PLUGIN_API SimRemotePage::reserved9() { framework_.unexpected(logName_ + ".reserved9"); }
void PLUGIN_API SimRemotePage::reserved10() { framework_.unexpected(logName_ + ".reserved10"); }
void PLUGIN_API SimRemotePage::reserved11() { framework_.unexpected(logName_ + ".reserved11"); }

void PLUGIN_API SimRemotePage::addMode(const char* name) {
  if (framework_.recording()) record("addMode" + arguments(text(name)));
  // Modes are kept in the order they are declared, repeats included, whether or not recording is
  // on.
  modes_.push_back(text(name));
}

void PLUGIN_API SimRemotePage::bindParameter(const char* mode, const char* control,
                                             const char* object, int32 selector,
                                             const char* parameter, int32 flags) {
  if (framework_.recording())
    record("bindParameter" + arguments(text(mode), text(control), text(object), number(selector),
                                       text(parameter), number(flags)));
  // The texts are copied, so the module's strings need not outlive the call. The seventh value is
  // empty here; command bindings use it for the category and control-room bindings for the map's
  // name.
  bindings_.push_back({SimBinding::Kind::parameter, text(mode), text(control), text(object),
                       selector, text(parameter), "", flags});
}

void PLUGIN_API SimRemotePage::bindCommand(const char* mode, const char* control,
                                           const char* category, const char* command, int32 flags) {
  if (framework_.recording())
    record("bindCommand" +
           arguments(text(mode), text(control), text(category), text(command), number(flags)));
  // A command has no object or selector, so these stay empty and 0. The command takes the
  // parameter's place, and the category goes into the seventh value.
  bindings_.push_back({SimBinding::Kind::command, text(mode), text(control), "", 0, text(command),
                       text(category), flags});
}

IRemoteAssignable* PLUGIN_API SimRemotePage::createAssignable(const char* kind, const char* name,
                                                              int32 ordinal, int32 reservedA,
                                                              int32 reservedB) {
  if (framework_.recording())
    record("createAssignable" + arguments(text(kind), text(name), number(ordinal),
                                          number(reservedA), number(reservedB)));
  // The plan is asked first so that it counts the call; the failures set by name are looked at
  // only when the plan lets it pass. Either way the module gets null and no object is made.
  if (fails("IRemotePage.createAssignable") || framework_.assignableFails(name_, text(name)))
    return nullptr;
  // The object stays owned by the framework and is handed out without an added reference. Its
  // count stands at the owner's 1, so a release that the module has not matched with an addRef is
  // reported as an over-release.
  return framework_.addAssignable(name_, text(name));
}

IRemoteMap* PLUGIN_API SimRemotePage::createMap(const char* kind, const char* name) {
  if (framework_.recording()) record("createMap" + arguments(text(kind), text(name)));
  // Maps fail by their own name alone, without the page's name that assignables can also be
  // matched by.
  if (fails("IRemotePage.createMap") || framework_.mapFails(text(name))) return nullptr;
  return framework_.addMap(name_, text(name));
}

void PLUGIN_API SimRemotePage::bindControlRoom(const char* mode, const char* control,
                                               const char* object, int32 index,
                                               const char* parameter, int32 flags,
                                               IRemoteMap* map) {
  if (framework_.recording())
    record("bindControlRoom" + arguments(text(mode), text(control), text(object), number(index),
                                         text(parameter), number(flags), framework_.mapName(map)));
  // The map is stored by name and not as a pointer, so the binding holds no reference to it. No
  // map gives "null", and a pointer that the framework did not create gives "unknown".
  bindings_.push_back({SimBinding::Kind::controlRoom, text(mode), text(control), text(object),
                       index, text(parameter), framework_.mapName(map), flags});
}

// --- SimRemoteFramework ----------------------------------------------------------------

SimRemoteFramework::SimRemoteFramework(SimHost& host, const char* label)
    : host_(host), sysExArrived_(Platform::createEvent(nullptr)) {
  // FUnknown is answered through the IRemoteHost part, so a query for it gives the same address
  // each time.
  answer(IID_FUnknown, static_cast<IRemoteHost*>(this));
  answer(IID_IHostObject, static_cast<IHostObject*>(this));
  useFaultPlan(&host.faults(), "remote");
  setLabel(label);
}

SimRemoteFramework::~SimRemoteFramework() {
  // createEvent may have given null, in which case there is nothing to close; the other uses of
  // the event check for this too.
  if (sysExArrived_ != nullptr) Platform::closeEvent(sysExArrived_);
}

void SimRemoteFramework::record(const std::string& call) { host_.record(call); }

void SimRemoteFramework::unexpected(const std::string& call) { host_.unexpected(call); }

// Keeps "no label" apart from an empty one: after setLabel(nullptr) getLabel answers null, after
// setLabel("") an empty text.
void SimRemoteFramework::setLabel(const char* label) {
  hasLabel_ = label != nullptr;
  label_ = hasLabel_ ? label : "";
}

bool PLUGIN_API SimRemoteFramework::setFeature(int32 code, int32 value) {
  if (recording()) record("remote.setFeature" + arguments(fourCCText(code), number(value)));
  if (fails("IRemoteHost.setFeature")) return false;
  // Only this code has an answer that can be configured; the others are accepted unless the fault
  // plan fails the call.
  if (code == fourCC('?', 's', 'c', 'r')) return controlRoomAnswer_;
  return true;
}

void PLUGIN_API SimRemoteFramework::reserved4(int32) { unexpected("remote.reserved4"); }
void PLUGIN_API SimRemoteFramework::reserved5(int32) { unexpected("remote.reserved5"); }

bool PLUGIN_API SimRemoteFramework::answerA() {
  if (recording()) record("remote.answerA()");
  // A planned failure gives false, which the module cannot tell from a configured answer of false.
  if (fails("IRemoteHost.answerA")) return false;
  return answerA_;
}

bool PLUGIN_API SimRemoteFramework::answerB() {
  if (recording()) record("remote.answerB()");
  if (fails("IRemoteHost.answerB")) return false;
  return answerB_;
}

void PLUGIN_API SimRemoteFramework::defaultActivate() { record("remote.defaultActivate()"); }

// Replaces the earlier table instead of adding to it. The texts are copied row by row, so the
// caller's table may go away afterwards. A null table, or a row count of 0 or less, leaves the
// list empty.
void PLUGIN_API SimRemoteFramework::setDefaultCommands(const DefaultCommand* table, int32 rows) {
  if (recording()) record("remote.setDefaultCommands" + arguments(number(rows)));
  defaultCommands_.clear();
  for (int32 i = 0; table != nullptr && i < rows; ++i)
    defaultCommands_.push_back(
        {text(table[i].slot), text(table[i].category), text(table[i].command)});
}

IRemotePage* PLUGIN_API SimRemoteFramework::createPage(const char* name) {
  if (recording()) record("remote.createPage" + arguments(text(name)));
  if (fails("IRemoteHost.createPage") || failedPages_.count(text(name)) != 0) return nullptr;
  // Each page is allocated on its own, so the pointers handed out stay valid when the vector
  // grows. Names are not checked for repeats: a second call with the same name makes a second
  // page.
  pages_.push_back(std::make_unique<SimRemotePage>(*this, text(name)));
  SimRemotePage* page = pages_.back().get();
  // Imitates a host without control-room pages: the page itself is created, but its queryInterface
  // answers null for IControlRoomPage.
  if (noControlRoomPages_.count(text(name)) != 0) page->withhold(IID_IControlRoomPage);
  return page;
}

void PLUGIN_API SimRemoteFramework::reserved11(int32) { unexpected("remote.reserved11"); }

void PLUGIN_API SimRemoteFramework::defaultRelayC(int32 value) {
  if (recording()) record("remote.defaultRelayC" + arguments(number(value)));
}

void PLUGIN_API SimRemoteFramework::reserved13(int32) { unexpected("remote.reserved13"); }
void PLUGIN_API SimRemoteFramework::reserved14(int32, int32, int32, int32) {
  unexpected("remote.reserved14");
}

void PLUGIN_API SimRemoteFramework::dispatchInput(int32 control, int32 value) {
  if (host_.recording()) record("remote.dispatchInput" + arguments(number(control), number(value)));
  // The listener runs inside the module's call, on the same thread and after the log entry, so
  // whatever it triggers is logged after its cause.
  if (listener_ != nullptr) listener_->dispatched(control, value);
}

void PLUGIN_API SimRemoteFramework::sendControlValue(const ControlDescriptor* table, int32 control,
                                                     int32 value) {
  // The callback runs before the recording check and outside the lock, so it sees every value even
  // when nothing is kept.
  if (onControlValue_) onControlValue_(control, value);
  if (!host_.recording()) return;
  {
    Platform::CriticalSectionLock hold(lock_);
    // The descriptor table is kept as a pointer and not copied, so it must still exist when a
    // reader follows it. The thread id lets a test check which thread sent the value.
    controlValues_.push_back({table, control, value, Platform::currentThreadId()});
  }
  if (recording()) record("remote.sendControlValue" + arguments(number(control), number(value)));
}

void PLUGIN_API SimRemoteFramework::reserved17(int32, int32, int32) {
  unexpected("remote.reserved17");
}

// Copies a message up to and including its F7 and stamps it with the thread, the host's time and
// real time. A null message is logged as "null" and still leaves a record, with no bytes. Without
// an F7 the copy ends at kMaxSysExLength.
void PLUGIN_API SimRemoteFramework::sendSysEx(const uint8* message) {
  SysExRecord entry;
  entry.threadId = Platform::currentThreadId();
  entry.hostTime = host_.now();
  entry.at = std::chrono::steady_clock::now();
  // The host finds the end at F7.
  for (std::size_t i = 0; message != nullptr && i < kMaxSysExLength; ++i) {
    entry.bytes.push_back(message[i]);
    if (message[i] == 0xF7) break;
  }
  // Formatted before the lock is taken, which keeps the locked part short, and before the entry is
  // moved into the list, which would empty its bytes.
  const std::string call =
      host_.recording() ? "remote.sendSysEx" + arguments(message ? hexBytes(entry.bytes) : "null")
                        : std::string();
  {
    // The log entry and the record are made together, so that both keep
    // one order across threads.
    Platform::CriticalSectionLock hold(lock_);
    record(call);
    sysEx_.push_back(std::move(entry));
  }
  // Signalled after the lock is released, so a woken waiter can take it at once and finds the
  // message already in the list.
  if (sysExArrived_ != nullptr) Platform::setEvent(sysExArrived_);
}

void PLUGIN_API SimRemoteFramework::selectPage(const char* name) {
  if (recording()) record("remote.selectPage" + arguments(text(name)));
  if (listener_ != nullptr) listener_->pageSelected(text(name));
}

void PLUGIN_API SimRemoteFramework::selectMode(const char* name) {
  // Runs before the log entry and the listener, so anything the callback records comes ahead of
  // this call in the log.
  if (onSelectMode_) onSelectMode_();
  if (recording()) record("remote.selectMode" + arguments(text(name)));
  if (listener_ != nullptr) listener_->modeSelected(text(name));
}

void PLUGIN_API SimRemoteFramework::reserved21() { unexpected("remote.reserved21"); }

void PLUGIN_API SimRemoteFramework::declareControl(const ControlDescriptor* control) {
  if (recording())
    record("remote.declareControl" + arguments(control != nullptr ? text(control->name) : "null"));
  // Keeps the module's own descriptor pointers in the order declared, a null one included, so the
  // list has one entry for each call.
  controls_.push_back(control);
}

void PLUGIN_API SimRemoteFramework::reserved23(int32, int32) { unexpected("remote.reserved23"); }
void PLUGIN_API SimRemoteFramework::reserved24(int32) { unexpected("remote.reserved24"); }
void PLUGIN_API SimRemoteFramework::reserved25(int32) { unexpected("remote.reserved25"); }
void PLUGIN_API SimRemoteFramework::reserved26(int32, int32) { unexpected("remote.reserved26"); }
void PLUGIN_API SimRemoteFramework::reserved27(int32, int32, int32) {
  unexpected("remote.reserved27");
}
void PLUGIN_API SimRemoteFramework::reserved28(int32, int32, int32) {
  unexpected("remote.reserved28");
}
void PLUGIN_API SimRemoteFramework::reserved29(int32, int32, int32, int32, int32, int32) {
  unexpected("remote.reserved29");
}
void PLUGIN_API SimRemoteFramework::reserved30(int32, int32, int32, int32, int32) {
  unexpected("remote.reserved30");
}
void PLUGIN_API SimRemoteFramework::reserved31(int32, int32, int32, int32) {
  unexpected("remote.reserved31");
}
void PLUGIN_API SimRemoteFramework::reserved32(int32, int32, int32, int32) {
  unexpected("remote.reserved32");
}
void PLUGIN_API SimRemoteFramework::reserved33(int32, int32, int32) {
  unexpected("remote.reserved33");
}
void PLUGIN_API SimRemoteFramework::reserved34(int32, int32) { unexpected("remote.reserved34"); }

const char* PLUGIN_API SimRemoteFramework::getName() {
  if (recording()) record("remote.getName()");
  // Failing operations that answer a text return the plan's chosen text, which need not be null.
  if (failsText("IHostObject.getName")) return host_.faults().failedText();
  return "Corvalune QJ412";
}

const char* PLUGIN_API SimRemoteFramework::getLabel() {
  if (recording()) record("remote.getLabel()");
  if (failsText("IHostObject.getLabel")) return host_.faults().failedText();
  // Points into label_, so the answer is good only until the next setLabel or the framework's end.
  return hasLabel_ ? label_.c_str() : nullptr;
}

// IHostObject has placeholders whose numbers overlap with those of IRemoteHost. The
// "remote.object." prefix keeps this reserved5 apart from the one that takes an int32 and reports
// as "remote.reserved5".
void PLUGIN_API SimRemoteFramework::reserved5() { unexpected("remote.object.reserved5"); }
void PLUGIN_API SimRemoteFramework::reserved6() { unexpected("remote.object.reserved6"); }
void PLUGIN_API SimRemoteFramework::reserved7() { unexpected("remote.object.reserved7"); }

IHostValue* PLUGIN_API SimRemoteFramework::getMember(const char* name) {
  if (recording()) record("remote.getMember" + arguments(text(name)));
  // Called for its side effect: the plan has to count this operation although the result changes
  // nothing.
  fails("IHostObject.getMember");  // its answer is null either way
  return nullptr;
}

IHostValue* PLUGIN_API SimRemoteFramework::getParameterByTag(int32 tag) {
  if (recording()) record("remote.getParameterByTag" + arguments(number(tag)));
  fails("IHostObject.getParameterByTag");  // its answer is null either way
  return nullptr;
}

int32 PLUGIN_API SimRemoteFramework::countChildren() {
  if (recording()) record("remote.countChildren()");
  fails("IHostObject.countChildren");  // its answer is 0 either way
  return 0;
}

IHostObject* PLUGIN_API SimRemoteFramework::getChild(int32 index) {
  if (recording()) record("remote.getChild" + arguments(number(index)));
  fails("IHostObject.getChild");  // its answer is null either way
  return nullptr;
}

// When pages share a name, the one created first is found. The pointer stays owned by the
// framework, and null means that there is no such page.
SimRemotePage* SimRemoteFramework::page(const std::string& name) {
  for (const auto& page : pages_)
    if (page->name() == name) return page.get();
  return nullptr;
}

std::vector<std::string> SimRemoteFramework::pageNames() const {
  std::vector<std::string> names;
  for (const auto& page : pages_) names.push_back(page->name());
  return names;
}

std::vector<SysExRecord> SimRemoteFramework::sysExMessages() const {
  // The copy is made under the lock, so the caller gets a consistent snapshot while other threads
  // go on sending.
  Platform::CriticalSectionLock hold(lock_);
  return sysEx_;
}

std::vector<ControlValueRecord> SimRemoteFramework::controlValues() const {
  Platform::CriticalSectionLock hold(lock_);
  return controlValues_;
}

// Waits until at least `count` messages are in the list, those from before the call included, so a
// caller waiting for one more passes the present number plus one. A count of 0 succeeds at once.
// The list is looked at before the deadline, so a message that arrives during the last wait still
// counts.
bool SimRemoteFramework::waitForSysEx(std::size_t count, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      Platform::CriticalSectionLock hold(lock_);
      if (sysEx_.size() >= count) return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // Without an event there is nothing to wait on, so the list is looked at once and the answer
    // is false if it falls short.
    if (now >= deadline || sysExArrived_ == nullptr) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // Short waits, so that a wake-up taken between the check and the wait
    // costs little.
    Platform::waitForEvent(sysExArrived_, static_cast<std::uint32_t>(left < 20 ? left + 1 : 20));
  }
}

// Adds up the references held beyond the owner's on the framework and everything it created; 0
// means that the module gave all of them back. Two on a page and one on a map give 3. An
// over-released object is set back to its owner's reference, so it cannot hide a leak on another
// one.
int32 SimRemoteFramework::heldReferences() const {
  int32 held = extraReferences();
  for (const auto& page : pages_) held += page->extraReferences();
  for (const auto& assignable : assignables_) held += assignable->extraReferences();
  for (const auto& map : maps_) held += map->extraReferences();
  return held;
}

// Counted apart from heldReferences, because an object that was released too often shows no extra
// references afterwards.
int32 SimRemoteFramework::overReleasesTotal() const {
  int32 total = overReleases();
  for (const auto& page : pages_) total += page->overReleases();
  for (const auto& assignable : assignables_) total += assignable->overReleases();
  for (const auto& map : maps_) total += map->overReleases();
  return total;
}

// A failure can be set for a name on every page ("Fader") or for one page only ("Mixer/Fader").
bool SimRemoteFramework::assignableFails(const std::string& pageName,
                                         const std::string& name) const {
  return failedAssignables_.count(name) != 0 ||
         failedAssignables_.count(pageName + "/" + name) != 0;
}

SimRemoteAssignable* SimRemoteFramework::addAssignable(const std::string& pageName,
                                                       const std::string& name) {
  // Repeated names give separate objects. They are kept as long as the framework, so the pointers
  // the module holds stay valid after later additions.
  assignables_.push_back(std::make_unique<SimRemoteAssignable>(*this, pageName, name));
  return assignables_.back().get();
}

SimRemoteMap* SimRemoteFramework::addMap(const std::string& pageName, const std::string& name) {
  maps_.push_back(std::make_unique<SimRemoteMap>(*this, pageName, name));
  return maps_.back().get();
}

// Compares addresses only and does not follow the given pointer, so one from elsewhere can be
// passed as well. The entry is cast to IRemoteMap* to compare the same interface address that
// createMap handed out.
std::string SimRemoteFramework::mapName(IRemoteMap* map) const {
  if (map == nullptr) return "null";
  for (const auto& entry : maps_)
    if (static_cast<IRemoteMap*>(entry.get()) == map) return entry->name();
  return "unknown";
}

}  // namespace Corvalune::Sim
