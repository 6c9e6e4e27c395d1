// A module with one planted fault, for validate's self-test: it loads the
// real module (QJ412_REAL_MODULE) through its exports and hands the host the
// real module's objects, each wrapped where the fault needs it, so that the
// module behaves as itself in everything but the one fault that kPlantedFault
// names. This source is compiled once; each module links it with a line of
// its own that names its fault (tests/validate_catches/CMakeLists.txt lists
// them, each with the check and level that must flag it).
//
// The wrappers forward every call to the real object and answer their own
// pointers to queryInterface, so that the host meets one object per class as
// it would; their reference counts are the real object's.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com/funknown.h"
#include "host/module_interfaces.h"
#include "host/object_model.h"
#include "host/plugin_base.h"
#include "host/plugin_factory_interfaces.h"
#include "host/remote_framework.h"
#include "platform/platform.h"

#if defined(_WIN32)
#define QJ412_EXPORT extern "C" __declspec(dllexport)
#else
#define QJ412_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace Corvalune::Planted {

// The fault this module plants, defined in the module's own one-line source.
extern const char kPlantedFault[];

namespace {

bool planted(const char* fault) { return std::strcmp(kPlantedFault, fault) == 0; }

template <class Interface>
Interface* queried(FUnknown* object, const FUID& iid) {
  void* out = nullptr;
  if (object == nullptr || object->queryInterface(iid.bytes(), &out) != kResultOk) return nullptr;
  return static_cast<Interface*>(out);
}

template <class Interface>
Interface* requested(IHostRoot* root, const FUID& iid) {
  void* out = nullptr;
  if (root != nullptr) root->requestInterface(iid.bytes(), &out);
  return static_cast<Interface*>(out);
}

// --- the host's side, wrapped for the registrations left behind -----------------------
//
// The real module reaches the host's registries through the root it gets from
// its context; these wrappers forward everything and drop the one removal
// that the fault names, so the registration stays behind on the host.

class Registry final : public IDependencyRegistry {
 public:
  explicit Registry(IDependencyRegistry* inner) : inner_(inner) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return inner_->queryInterface(iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return inner_->addRef(); }
  uint32 PLUGIN_API release() override { return inner_->release(); }
  tresult PLUGIN_API addDependent(FUnknown* object, IDependent* dependent) override {
    return inner_->addDependent(object, dependent);
  }
  tresult PLUGIN_API removeDependent(FUnknown* object, IDependent* dependent) override {
    // The first removal is forgotten.
    if (!dropped_) {
      dropped_ = true;
      return kResultOk;
    }
    return inner_->removeDependent(object, dependent);
  }

 private:
  IDependencyRegistry* inner_;
  bool dropped_ = false;
};

class Projects final : public IProjectManager {
 public:
  explicit Projects(IProjectManager* inner) : inner_(inner) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return inner_->queryInterface(iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return inner_->addRef(); }
  uint32 PLUGIN_API release() override { return inner_->release(); }
  void PLUGIN_API reserved3() override { inner_->reserved3(); }
  void PLUGIN_API reserved4() override { inner_->reserved4(); }
  int32 PLUGIN_API activeProject() override { return inner_->activeProject(); }
  void PLUGIN_API addProjectNotification(IProjectNotification* notification) override {
    inner_->addProjectNotification(notification);
  }
  // Never taken back.
  void PLUGIN_API removeProjectNotification(IProjectNotification*) override {}

 private:
  IProjectManager* inner_;
};

class Idle final : public IIdleManager {
 public:
  explicit Idle(IIdleManager* inner) : inner_(inner) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return inner_->queryInterface(iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return inner_->addRef(); }
  uint32 PLUGIN_API release() override { return inner_->release(); }
  void PLUGIN_API reserved3() override { inner_->reserved3(); }
  void PLUGIN_API addIdleHandler(IIdleHandler* handler) override {
    inner_->addIdleHandler(handler);
  }
  // Never taken back.
  void PLUGIN_API removeIdleHandler(IIdleHandler*) override {}
  void PLUGIN_API reserved6() override { inner_->reserved6(); }
  void PLUGIN_API reserved7() override { inner_->reserved7(); }
  void PLUGIN_API reserved8() override { inner_->reserved8(); }
  void PLUGIN_API reserved9() override { inner_->reserved9(); }
  void PLUGIN_API reserved10() override { inner_->reserved10(); }
  void PLUGIN_API reserved11() override { inner_->reserved11(); }
  void PLUGIN_API reserved12() override { inner_->reserved12(); }
  void PLUGIN_API reserved13() override { inner_->reserved13(); }
  int32 PLUGIN_API getTime() override { return inner_->getTime(); }

 private:
  IIdleManager* inner_;
};

// The root: each registry it hands out comes wrapped (one wrapper per
// registry, made on its first request and kept for the session).
class Root final : public IHostRoot {
 public:
  explicit Root(IHostRoot* inner) : inner_(inner) {}
  ~Root() {
    delete registry_;
    delete projects_;
    delete idle_;
  }
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (IID_IHostRoot.matches(iid) && obj != nullptr) {
      inner_->addRef();
      *obj = static_cast<IHostRoot*>(this);
      return kResultOk;
    }
    return inner_->queryInterface(iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return inner_->addRef(); }
  uint32 PLUGIN_API release() override { return inner_->release(); }
  void PLUGIN_API requestInterface(const TUID iid, void** obj) override {
    inner_->requestInterface(iid, obj);
    if (obj == nullptr || *obj == nullptr) return;
    if (planted("dependent_left") && IID_IDependencyRegistry.matches(iid))
      *obj = wrap(registry_, static_cast<IDependencyRegistry*>(*obj));
    else if (planted("project_notification_left") && IID_IProjectManager.matches(iid))
      *obj = wrap(projects_, static_cast<IProjectManager*>(*obj));
    else if (planted("idle_handler_left") && IID_IIdleManager.matches(iid))
      *obj = wrap(idle_, static_cast<IIdleManager*>(*obj));
  }

 private:
  template <class Wrapper, class Interface>
  static Interface* wrap(Wrapper*& wrapper, Interface* inner) {
    if (wrapper == nullptr) wrapper = new Wrapper(inner);
    return wrapper;
  }

  IHostRoot* inner_;
  Registry* registry_ = nullptr;
  Projects* projects_ = nullptr;
  Idle* idle_ = nullptr;
};

// The context the service is initialised with: its root comes wrapped.
class Context final : public FUnknown {
 public:
  Context(FUnknown* inner, IHostRoot* root) : inner_(inner), root_(root) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (IID_IHostRoot.matches(iid) && obj != nullptr) return root_.queryInterface(iid, obj);
    return inner_->queryInterface(iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return inner_->addRef(); }
  uint32 PLUGIN_API release() override { return inner_->release(); }

 private:
  FUnknown* inner_;
  Root root_;
};

bool wrapsTheHost() {
  return planted("dependent_left") || planted("project_notification_left") ||
         planted("idle_handler_left");
}

// The root of the session's context, borrowed, for the faults that reach the
// host themselves.
IHostRoot* sessionRoot = nullptr;

// --- the faults' own pieces -------------------------------------------------------------

// A worker that waits for an event nobody sets: started at initialise, never
// stopped or awaited.
std::uint32_t waitForever(void* event) {
  Platform::waitForEvent(static_cast<Platform::Event*>(event), Platform::kInfinite);
  return 0;
}

void startForgottenWorker() {
  Platform::Event* never = Platform::createEvent(nullptr);
  Platform::Thread* thread = Platform::createSuspendedThread(waitForever, never, nullptr);
  if (thread != nullptr) Platform::resumeThread(thread);
}

// The transport's position text, read into a buffer and measured as if the
// host always terminated it: a host that fills the buffer to its end makes
// the measuring read past it.
std::size_t positionTextLength() {
  auto* directory = requested<IObjectDirectory>(sessionRoot, IID_IObjectDirectory);
  if (directory == nullptr) return 0;
  std::size_t length = 0;
  // The object is borrowed; its parameter comes with a reference.
  IHostObject* transport = directory->findObject("Transport", 0);
  IHostValue* value = transport != nullptr ? transport->getParameterByTag(4023) : nullptr;
  if (auto* parameter = queried<IHostParameter>(value, IID_IHostParameter)) {
    char text[32];
    int32 size = sizeof text;
    text[0] = 0;
    parameter->getDisplayText(text, &size);
    length = std::strlen(text);
    parameter->release();
  }
  if (value != nullptr) value->release();
  directory->release();
  return length;
}

// The host's object directory was there when the service started, so it is
// taken to be there whenever the controller is used.
bool hadDirectory = false;
int32 volatile objectsOnInput = 0;

void countObjectsOnInput() {
  if (!hadDirectory) return;
  auto* directory = requested<IObjectDirectory>(sessionRoot, IID_IObjectDirectory);
  objectsOnInput = directory->countObjects();
  directory->release();
}

// What the leak per click drops.
void* volatile lastLeaked = nullptr;

// --- the module's objects, wrapped ------------------------------------------------------

// The service: initialise and terminate pass through the fault; its other
// interfaces forward. For "wrong_table" it answers its IPluginBase table when
// asked for IDependent.
class Service final : public IPluginBase,
                      public IIdleHandler,
                      public IProjectNotification,
                      public IDependent {
 public:
  explicit Service(IPluginBase* inner) : inner_(inner) {
    idle_ = queried<IIdleHandler>(inner, IID_IIdleHandler);
    project_ = queried<IProjectNotification>(inner, IID_IProjectNotification);
    dependent_ = queried<IDependent>(inner, IID_IDependent);
    // The wrapper's own references on the inner object go; the host's one
    // reference (from createObject) stays.
    for (FUnknown* held : {static_cast<FUnknown*>(idle_), static_cast<FUnknown*>(project_),
                           static_cast<FUnknown*>(dependent_)})
      if (held != nullptr) held->release();
  }
  ~Service() { delete context_; }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (obj == nullptr) return kNoInterface;
    void* inner = nullptr;
    const tresult answer = inner_->queryInterface(iid, &inner);
    if (answer != kResultOk || inner == nullptr) {
      *obj = nullptr;
      return answer;
    }
    *obj = own(iid, inner);
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return inner_->addRef(); }
  uint32 PLUGIN_API release() override {
    const uint32 left = inner_->release();
    if (left == 0) delete this;
    return left;
  }

  tresult PLUGIN_API initialize(FUnknown* context) override {
    sessionRoot = queried<IHostRoot>(context, IID_IHostRoot);
    // The session's root is borrowed; "host_root_reference" keeps the
    // reference the query took.
    if (sessionRoot != nullptr && !planted("host_root_reference")) sessionRoot->release();
    if (planted("worker_left_running")) startForgottenWorker();
    if (planted("missing_interface_dereference")) {
      auto* directory = requested<IObjectDirectory>(sessionRoot, IID_IObjectDirectory);
      hadDirectory = directory != nullptr;
      if (directory != nullptr) directory->release();
    }
    if (wrapsTheHost() && sessionRoot != nullptr && context_ == nullptr)
      context_ = new Context(context, sessionRoot);
    return inner_->initialize(context_ != nullptr ? context_ : context);
  }
  tresult PLUGIN_API terminate() override {
    if (planted("hang_at_shutdown")) {
      Platform::Event* never = Platform::createEvent(nullptr);
      Platform::waitForEvent(never, Platform::kInfinite);
    }
    return inner_->terminate();
  }
  void PLUGIN_API onIdle() override { idle_->onIdle(); }
  tresult PLUGIN_API projectActivated(int32 p) override { return project_->projectActivated(p); }
  tresult PLUGIN_API projectDeactivated(int32 p) override {
    return project_->projectDeactivated(p);
  }
  tresult PLUGIN_API projectNotification5(int32 p) override {
    return project_->projectNotification5(p);
  }
  tresult PLUGIN_API projectClosed(int32 p) override { return project_->projectClosed(p); }
  tresult PLUGIN_API projectNotification7(int32 p) override {
    return project_->projectNotification7(p);
  }
  void PLUGIN_API update(FUnknown* changed, int32 message) override {
    dependent_->update(changed, message);
  }

 private:
  // This wrapper's pointer for the interface the inner object answered.
  void* own(const TUID iid, void* inner) {
    if (IID_IIdleHandler.matches(iid)) return static_cast<IIdleHandler*>(this);
    if (IID_IProjectNotification.matches(iid)) return static_cast<IProjectNotification*>(this);
    if (IID_IDependent.matches(iid)) {
      if (planted("wrong_table")) return static_cast<IPluginBase*>(this);
      return static_cast<IDependent*>(this);
    }
    if (IID_IPluginBase.matches(iid) || IID_FUnknown.matches(iid))
      return static_cast<IPluginBase*>(this);
    return inner;
  }

  IPluginBase* inner_;
  IIdleHandler* idle_ = nullptr;
  IProjectNotification* project_ = nullptr;
  IDependent* dependent_ = nullptr;
  Context* context_ = nullptr;
};

// The remote object: the controller's input passes through the fault.
class Remote final : public IHWRemote {
 public:
  explicit Remote(IHWRemote* inner) : inner_(inner) {}

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (obj == nullptr) return kNoInterface;
    void* inner = nullptr;
    const tresult answer = inner_->queryInterface(iid, &inner);
    if (answer != kResultOk || inner == nullptr) {
      *obj = nullptr;
      return answer;
    }
    const bool mine =
        IID_IHWRemote.matches(iid) || IID_IPluginBase.matches(iid) || IID_FUnknown.matches(iid);
    *obj = mine ? static_cast<IHWRemote*>(this) : inner;
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return inner_->addRef(); }
  uint32 PLUGIN_API release() override {
    const uint32 left = inner_->release();
    if (left == 0) delete this;
    return left;
  }
  tresult PLUGIN_API initialize(FUnknown* context) override { return inner_->initialize(context); }
  tresult PLUGIN_API terminate() override { return inner_->terminate(); }
  bool PLUGIN_API connectHost(IRemoteHost* host) override { return inner_->connectHost(host); }
  bool PLUGIN_API disconnectHost() override { return inner_->disconnectHost(); }
  bool PLUGIN_API relayA() override { return inner_->relayA(); }
  bool PLUGIN_API relayB() override { return inner_->relayB(); }
  void PLUGIN_API activate() override { inner_->activate(); }
  void PLUGIN_API controlInput(int32 control, int32 value) override {
    if (planted("leak_per_click")) lastLeaked = new char[1024];
    if (planted("unbounded_text_read")) (void)positionTextLength();
    if (planted("missing_interface_dereference")) countObjectsOnInput();
    inner_->controlInput(control, value);
    // Every turn of a knob counted twice.
    if (planted("doubled_step") && isTurn(value)) inner_->controlInput(control, value);
  }
  void PLUGIN_API relayC(int32 value) override { inner_->relayC(value); }
  void PLUGIN_API controlFeedback(const ControlDescriptor* table, int32 control,
                                  int32 value) override {
    inner_->controlFeedback(table, control, value);
  }
  void PLUGIN_API ignoreA(int32 a, int32 b, int32 c) override { inner_->ignoreA(a, b, c); }
  void PLUGIN_API pageActivated(const char* page) override { inner_->pageActivated(page); }
  void PLUGIN_API ignoreB(int32 a) override { inner_->ignoreB(a); }
  void PLUGIN_API modeActivated(const char* mode) override { inner_->modeActivated(mode); }
  void PLUGIN_API idleTick() override { inner_->idleTick(); }

 private:
  // A relative knob's clicks: 1 to 15 one way, 65 to 79 the other.
  static bool isTurn(int32 value) {
    return (value >= 1 && value <= 15) || (value >= 65 && value <= 79);
  }

  IHWRemote* inner_;
};

// --- the factory --------------------------------------------------------------------------

using FactoryEntry = IPluginFactory*(PLUGIN_API*)();
using BoolEntry = bool (*)();

// The real module, loaded once per load of this one and unloaded with it.
struct RealModule {
  Platform::Module* module = nullptr;
  ~RealModule() {
    if (module != nullptr) Platform::unloadModule(module);
  }
  bool load() {
    if (module == nullptr) module = Platform::loadModule(QJ412_REAL_MODULE);
    return module != nullptr;
  }
  bool call(const char* name) {
    auto entry = reinterpret_cast<BoolEntry>(load() ? Platform::findSymbol(module, name) : nullptr);
    return entry != nullptr && entry();
  }
} real;

class Factory final : public IPluginFactory3 {
 public:
  explicit Factory(IPluginFactory* inner) : inner_(inner) {
    inner2_ = queried<IPluginFactory2>(inner, IID_IPluginFactory2);
    inner3_ = queried<IPluginFactory3>(inner, IID_IPluginFactory3);
    for (FUnknown* held : {static_cast<FUnknown*>(inner2_), static_cast<FUnknown*>(inner3_)})
      if (held != nullptr) held->release();
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (obj == nullptr) return kNoInterface;
    void* inner = nullptr;
    const tresult answer = inner_->queryInterface(iid, &inner);
    if (answer != kResultOk || inner == nullptr) {
      *obj = nullptr;
      return answer;
    }
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return inner_->addRef(); }
  // The real factory goes with its last reference, and this one with it.
  uint32 PLUGIN_API release() override;
  tresult PLUGIN_API readFactoryInfo(FactoryInfo* info) override {
    return inner_->readFactoryInfo(info);
  }
  int32 PLUGIN_API classCount() override { return inner_->classCount(); }
  tresult PLUGIN_API readClassInfo(int32 index, ClassInfo* info) override {
    return inner_->readClassInfo(index, info);
  }
  tresult PLUGIN_API createObject(const TUID classId, const TUID iid, void** obj) override {
    const tresult answer = inner_->createObject(classId, iid, obj);
    if (answer != kResultOk || obj == nullptr || *obj == nullptr) return answer;
    if (CLSID_QJ412_HKI.matches(classId) && IID_IPluginBase.matches(iid))
      *obj = static_cast<IPluginBase*>(new Service(static_cast<IPluginBase*>(*obj)));
    else if (CLSID_QJ412_HWRemote.matches(classId) && IID_IHWRemote.matches(iid))
      *obj = static_cast<IHWRemote*>(new Remote(static_cast<IHWRemote*>(*obj)));
    return answer;
  }
  tresult PLUGIN_API readClassInfoExtended(int32 index, ClassInfoExtended* info) override {
    return inner2_ != nullptr ? inner2_->readClassInfoExtended(index, info) : kResultFalse;
  }
  tresult PLUGIN_API readClassInfoWide(int32 index, ClassInfoWide* info) override {
    return inner3_ != nullptr ? inner3_->readClassInfoWide(index, info) : kResultFalse;
  }
  tresult PLUGIN_API attachHostContext(FUnknown* context) override {
    return inner3_ != nullptr ? inner3_->attachHostContext(context) : kResultFalse;
  }

 private:
  IPluginFactory* inner_;
  IPluginFactory2* inner2_ = nullptr;
  IPluginFactory3* inner3_ = nullptr;
};

Factory* factory = nullptr;

uint32 PLUGIN_API Factory::release() {
  const uint32 left = inner_->release();
  if (left == 0) {
    factory = nullptr;
    delete this;
  }
  return left;
}

// What is taken at every load and never given back, for "handle_per_load"
// and "key_per_load".
struct TakenAtLoad {
  TakenAtLoad() {
    if (planted("handle_per_load")) (void)std::fopen(QJ412_REAL_MODULE, "rb");
    if (planted("key_per_load")) (void)Platform::takeThreadSlot();
  }
} takenAtLoad;

}  // namespace

}  // namespace Corvalune::Planted

using namespace Corvalune;

QJ412_EXPORT bool InitDll() { return Planted::real.call("InitDll"); }
QJ412_EXPORT bool ExitDll() { return Planted::real.call("ExitDll"); }

QJ412_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory() {
  if (!Planted::real.load()) return nullptr;
  auto entry = reinterpret_cast<Planted::FactoryEntry>(
      Platform::findSymbol(Planted::real.module, "GetPluginFactory"));
  IPluginFactory* inner = entry != nullptr ? entry() : nullptr;
  if (inner == nullptr) return nullptr;
  // The real module answers the same factory every time, with a reference
  // for the caller: so does this one.
  if (Planted::factory == nullptr) Planted::factory = new Planted::Factory(inner);
  return Planted::factory;
}
