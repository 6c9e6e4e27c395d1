// Level 1: the module's surface as the host first meets it. The exports, the
// factory's records and class table, creating and releasing each class, and
// queryInterface's identities and refusals, with every reference count back
// where it started.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/control_descriptor.h"
#include "host/device_setup.h"
#include "host/module_interfaces.h"
#include "host/object_model.h"
#include "host/plugin_factory_interfaces.h"
#include "platform/platform.h"
#include "qj412host/hosting/module_link.h"
#include "qj412host/validate/validate.h"
#include "simhost/core/sim_host.h"

namespace Corvalune::Host {

namespace {

using BoolEntry = bool (*)();
using FactoryEntry = IPluginFactory*(PLUGIN_API*)();

// The module loaded by hand: the checks call the exports one by one.
class Loaded {
 public:
  // The load may fail and leave null here; the destructor allows for that, and the checks ask
  // loaded() before they look up a symbol or the factory.
  explicit Loaded(const std::string& path) : module_(Platform::loadModule(path.c_str())) {}
  // Unloading takes the module's code away, so each object from it must have had its last release
  // by then. The checks declare their Loaded first, which makes it the last local to be destroyed.
  ~Loaded() {
    if (module_ != nullptr) Platform::unloadModule(module_);
  }
  // A copy would hold the same handle, and the module would be unloaded twice.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;

  bool loaded() const { return module_ != nullptr; }
  void* symbol(const char* name) { return Platform::findSymbol(module_, name); }
  // Each successful call hands the caller one reference to release; checkExports counts on this
  // when it expects 2 after two calls. Null means that the export is missing or that it gave no
  // factory.
  IPluginFactory* factory() {
    auto entry = reinterpret_cast<FactoryEntry>(symbol("GetPluginFactory"));
    return entry != nullptr ? entry() : nullptr;
  }

 private:
  Platform::Module* module_;
};

// Narrows a fixed field of `size` characters, not bytes, that need not end in a zero. Each unit
// from 0x80 up becomes one '?', so a character stored as a surrogate pair gives two.
std::string wideField(const char16* text, std::size_t size) {
  std::string narrow;
  for (std::size_t i = 0; i < size && text[i] != 0; ++i)
    narrow += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return narrow;
}

// The interfaces each class answers, its primary one first.
struct ClassShape {
  // Compared with the category text in the module's class record; checkClasses finds a class's
  // shape by it.
  const char* category;
  // checkClasses creates an object through each of these in turn, then one more through the first
  // for the query rules. IID_FUnknown must be in the list, since checkQueries takes the object's
  // identity from that entry.
  std::vector<const FUID*> interfaces;
};

const std::vector<ClassShape>& classShapes() {
  // The rows stand in the order of the module's class table, because checkClassRecords compares
  // them by index. A class added to or taken from the module needs a change here and in the
  // literal 3s of probeTable, checkExports and the failure texts.
  static const std::vector<ClassShape> shapes = {
      {"Service",
       {&IID_IPluginBase, &IID_FUnknown, &IID_IIdleHandler, &IID_IProjectNotification,
        &IID_IDependent}},
      {"Remote Devices", {&IID_IHWRemote, &IID_FUnknown, &IID_IPluginBase}},
      {"Device Detection", {&IID_IPluginBase, &IID_FUnknown, &IID_IDetector}},
  };
  return shapes;
}

// Identifiers no class of the module answers, and one that differs from
// `iid` in its last byte.
const std::vector<const FUID*>& foreignInterfaces() {
  static const std::vector<const FUID*> foreign = {&IID_IHostRoot, &IID_IHostObject,
                                                   &IID_IRemoteDeviceList, &CLSID_QJ412_HKI};
  return foreign;
}

// Flips the lowest bit of the last byte, so 0x10 becomes 0x11. A comparison that skips the end of
// an identifier would take the result for the original. It serves for class identifiers as well as
// for interfaces.
FUID nearly(const FUID& iid) {
  FUID other = iid;
  other.data[15] ^= 0x01;
  return other;
}

// A value that a refusal must overwrite with null.
void* sentinel() { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5A5A5A50)); }

// The object's reference count, read by adding one and taking it back.
int32 countOf(FUnknown* object) {
  // Relies on addRef returning the raised count: an object held once answers 2, and 2 - 1 gives 1.
  // The caller must hold a reference of its own, or the release here would end the object.
  const uint32 raised = object->addRef();
  object->release();
  return static_cast<int32>(raised) - 1;
}

// Whether `derived` extends `base`'s table (an interface extends its own):
// only then may one table answer both.
bool extends(const FUID* derived, const FUID* base) {
  // One link from each interface to the one it directly extends; longer chains are walked. An
  // interface that extends another one than FUnknown needs a row, or checkTables fails a module
  // that rightly answers both with one table.
  static const std::vector<std::pair<const FUID*, const FUID*>> parents = {
      {&IID_IPluginFactory2, &IID_IPluginFactory},
      {&IID_IPluginFactory3, &IID_IPluginFactory2},
      {&IID_IHWRemote, &IID_IPluginBase}};
  // From IPluginFactory3 to IPluginFactory the walk goes 3, 2, then the base, and answers true.
  // The other way round, IPluginFactory has no row, `next` stays null and the loop ends with
  // false. FUnknown as the base is true at once, as every interface begins with its slots.
  for (const FUID* at = derived; at != nullptr;) {
    if (*at == *base || *base == IID_FUnknown) return true;
    const FUID* next = nullptr;
    for (const auto& link : parents)
      if (*link.first == *at) next = link.second;
    at = next;
  }
  return false;
}

// A call through one of the interface's own slots, on a new object, that
// only that interface's table answers so: empty when it does, otherwise
// what it answered.
std::string probeTable(const FUID& iid, FUnknown* pointer) {
  // The pointer arrives typed as FUnknown and is cast to what `iid` promises. If the object handed
  // out another table, the call lands in a foreign slot, and the answer is expected to give that
  // away.
  if (iid == IID_IPluginFactory) {
    const int32 count = static_cast<IPluginFactory*>(pointer)->classCount();
    return count == 3 ? "" : "classCount answered " + std::to_string(count);
  }
  if (iid == IID_IPluginFactory2 || iid == IID_IPluginFactory3) {
    // Class 0's plain record, read through the slots that both later interfaces inherit, is the
    // yardstick: the slot that the later interface adds must give the same 16 bytes of class
    // identifier.
    ClassInfo plain{};
    static_cast<IPluginFactory*>(pointer)->readClassInfo(0, &plain);
    ClassInfoExtended extended{};
    ClassInfoWide wide{};
    const bool third = iid == IID_IPluginFactory3;
    const tresult result =
        third ? static_cast<IPluginFactory3*>(pointer)->readClassInfoWide(0, &wide)
              : static_cast<IPluginFactory2*>(pointer)->readClassInfoExtended(0, &extended);
    const void* id = third ? static_cast<const void*>(wide.classId) : extended.classId;
    if (result == kResultOk && std::memcmp(id, plain.classId, 16) == 0) return "";
    return std::string(third ? "readClassInfoWide" : "readClassInfoExtended") +
           "(0) did not give class 0's record";
  }
  if (iid == IID_IPluginBase) {
    // The object has never been initialized, so this also demands that terminate answers kResultOk
    // without an initialize before it. The same object then goes through the rest of checkQueries.
    const tresult result = static_cast<IPluginBase*>(pointer)->terminate();
    return result == kResultOk ? "" : "terminate answered " + std::to_string(result);
  }
  if (iid == IID_IDetector) {
    // All three fields start out pointing at the same text, and the comparisons below are of
    // pointers, not of characters. A field that still equals `mark` was therefore not written,
    // whatever text the detector gives. The const_cast only fits the type of the second field.
    const char* mark = "untouched";
    DetectionCategories categories{mark, const_cast<char*>(mark), mark};
    const tresult result = static_cast<IDetector*>(pointer)->readCategories(&categories);
    if (result == kResultOk && categories.category != mark && categories.subcategory != mark &&
        categories.hostField == mark)
      return "";
    return "readCategories did not fill the first and third fields alone";
  }
  if (iid == IID_IProjectNotification) {
    auto* notification = static_cast<IProjectNotification*>(pointer);
    const tresult fifth = notification->projectNotification5(0);
    const tresult seventh = notification->projectNotification7(0);
    return fifth == kResultOk && seventh == kResultOk ? "" : "its fifth or seventh slot failed";
  }
  // IHWRemote, IIdleHandler and IDependent answer nothing an uncoupled object
  // can be asked for; their tables are told apart from the others' below.
  return "";
}

// Each answered interface is that interface's table: no two interfaces of
// which neither extends the other share one, and a call through each one's
// own slots answers as that interface does.
bool checkTables(CheckRun& run, const std::string& what, const std::vector<const FUID*>& answered,
                 const std::vector<FUnknown*>& pointers) {
  // Each pair is looked at once. Sharing is fine when either one extends the other, so both
  // directions are asked: FUnknown may share with any interface, but IPluginBase and IIdleHandler
  // may not share with each other.
  for (std::size_t i = 0; i < answered.size(); ++i)
    for (std::size_t j = i + 1; j < answered.size(); ++j)
      if (pointers[i] == pointers[j] && !extends(answered[i], answered[j]) &&
          !extends(answered[j], answered[i]))
        return run.fail(what + " answers " + Sim::identifierName(answered[i]->bytes()) + " and " +
                        Sim::identifierName(answered[j]->bytes()) + " with one table");
  for (std::size_t i = 0; i < answered.size(); ++i) {
    // Told before the call, because a call through a wrong table may crash the process; the last
    // progress then names the interface that was being tried.
    run.progress(what + ": a call through " + Sim::identifierName(answered[i]->bytes()));
    const std::string wrong = probeTable(*answered[i], pointers[i]);
    if (!wrong.empty())
      return run.fail(what + ": what it answers for " + Sim::identifierName(answered[i]->bytes()) +
                      " is not that table: " + wrong);
  }
  return true;
}

// queryInterface's rules on one object that answers `answered`: every
// answer is that interface's own table (checkTables) and hands out a pointer
// whose own answers are the same pointers (identity), FUnknown's answer is
// one and the same whichever interface is asked, refusals clear the out
// pointer and leave the count alone, and the count is back where it started
// afterwards.
bool checkQueries(CheckRun& run, const std::string& what, FUnknown* object,
                  const std::vector<const FUID*>& answered) {
  // The count is compared with this start rather than with a fixed number, so the caller may hold
  // any number of references.
  const int32 start = countOf(object);
  std::vector<FUnknown*> pointers;
  for (const FUID* iid : answered) {
    // Starting from the sentinel tells an answer of kResultOk that wrote nothing from a real one;
    // an uninitialized or null pointer would not show the difference.
    void* out = sentinel();
    if (object->queryInterface(iid->bytes(), &out) != kResultOk || out == nullptr ||
        out == sentinel())
      return run.fail(what + " does not answer " + Sim::identifierName(iid->bytes()));
    // The reference that came with the answer is kept until the end of the function, which keeps
    // all these pointers valid for the cross queries.
    pointers.push_back(static_cast<FUnknown*>(out));
  }
  // All interfaces must share one count. For the factory, which is held once and answers four
  // interfaces, this expects 1 + 4 = 5. An interface that counted for itself would leave the sum
  // short.
  if (countOf(object) != start + static_cast<int32>(answered.size()))
    return run.fail(what + ": " + std::to_string(answered.size()) +
                    " answers did not add as many references");
  if (!checkTables(run, what, answered, pointers)) return false;
  FUnknown* identity = nullptr;
  for (std::size_t i = 0; i < answered.size(); ++i)
    if (answered[i] == &IID_FUnknown) identity = pointers[i];
  // Each interface is asked for each of them, itself included: 25 queries for the five of the
  // "Service" class. An object that forwards a query wrongly from just one of its tables is found
  // this way.
  for (std::size_t from = 0; from < pointers.size(); ++from) {
    for (std::size_t i = 0; i < answered.size(); ++i) {
      void* out = sentinel();
      if (pointers[from]->queryInterface(answered[i]->bytes(), &out) != kResultOk ||
          out != pointers[i])
        return run.fail(what + ": asked through " + Sim::identifierName(answered[from]->bytes()) +
                        " for " + Sim::identifierName(answered[i]->bytes()) +
                        ", it answers another pointer");
      // Given back at once, so only the references taken by the first loop are outstanding when
      // the refusals below are counted.
      static_cast<FUnknown*>(out)->release();
    }
    // Built anew for each pointer asked: one near miss for each answered interface, then the
    // foreign ones. For "Service" that makes 5 + 4 = 9 identifiers.
    std::vector<FUID> refused;
    for (const FUID* iid : answered) refused.push_back(nearly(*iid));
    for (const FUID* iid : foreignInterfaces()) refused.push_back(*iid);
    for (const FUID& iid : refused) {
      // An altered identifier could happen to equal another one that the object does answer. Such
      // a query is no refusal, so it is left out.
      bool isAnswered = false;
      for (const FUID* a : answered) isAnswered = isAnswered || *a == iid;
      if (isAnswered) continue;
      void* out = sentinel();
      const int32 before = countOf(object);
      const tresult result = pointers[from]->queryInterface(iid.bytes(), &out);
      // Both halves matter: a caller that tests only the pointer would use whatever a refusal left
      // in it. The message tells an untouched pointer from one that was set to something else.
      if (result != kNoInterface || out != nullptr)
        return run.fail(what + ": a query for " + Sim::identifierName(iid.bytes()) + " answered " +
                        std::to_string(result) +
                        (out == sentinel() ? " and left the out pointer as it was"
                         : out != nullptr  ? " and an interface"
                                           : ""));
      if (countOf(object) != before)
        return run.fail(what + ": a refused query changed the reference count");
    }
  }
  if (identity != nullptr)
    for (FUnknown* pointer : pointers) {
      void* out = nullptr;
      pointer->queryInterface(IID_FUnknown.bytes(), &out);
      if (out != identity) return run.fail(what + ": FUnknown is not one pointer");
      static_cast<FUnknown*>(out)->release();
    }
  // Gives back the references of the first loop. The caller's own reference remains, so `object`
  // can still be counted on the next line.
  for (FUnknown* pointer : pointers) pointer->release();
  if (countOf(object) != start)
    return run.fail(what + ": the reference count is " + std::to_string(countOf(object)) +
                    " after the queries, it was " + std::to_string(start));
  return true;
}

bool checkExports(CheckRun& run) {
  Loaded module(run.options().modulePath);
  if (!module.loaded()) return run.fail("the module does not load");
  for (const char* name : {"InitDll", "ExitDll", "GetPluginFactory"})
    if (module.symbol(name) == nullptr) return run.fail(std::string("no export ") + name);
  // Both entries are called once by hand, ExitDll last, and the factory is asked for only
  // afterwards. The module must therefore still give its factory once ExitDll has run.
  for (const char* name : {"InitDll", "ExitDll"})
    if (!reinterpret_cast<BoolEntry>(module.symbol(name))())
      return run.fail(std::string(name) + " answers false");
  IPluginFactory* first = module.factory();
  // Asked for before the first one is released, so the module must hand out the same living
  // factory again and add a reference to it.
  IPluginFactory* second = module.factory();
  if (first == nullptr) return run.fail("GetPluginFactory gives no factory");
  if (second != first)
    return run.fail("two GetPluginFactory calls without a release give two factories");
  if (countOf(first) != 2)
    return run.fail("the factory's count is " + std::to_string(countOf(first)) +
                    " after two GetPluginFactory calls, not 2");
  second->release();
  // release answers the references that are left. After `second` went back one remained, so this
  // must give 0; `first` must not be touched from here on.
  if (first->release() != 0) return run.fail("the last release of the factory does not end it");
  // A new factory after the last release lists the classes again.
  IPluginFactory* again = module.factory();
  // The address is not compared with the old factory's, since a new object may well be placed
  // where the old one was. What counts is that the class table is complete again.
  if (again == nullptr || again->classCount() != 3)
    return run.fail("the factory made after the last release does not list three classes");
  if (again->release() != 0) return run.fail("the new factory outlives its last release");
  return true;
}

// Each class's record in the order of the class table, its three forms
// agreeing; nothing when the checks before failed (`ok` false).
bool checkClassRecords(CheckRun& run, IPluginFactory* factory, IPluginFactory3* factory3,
                       int32 count, bool ok) {
  // `ok` guards the index into classShapes(): the caller has cleared it when the count differs
  // from the table's size, so with a fourth class entry 3 is never read. A failure inside the loop
  // also ends it after the current class.
  for (int32 i = 0; ok && i < count; ++i) {
    ClassInfo plain{};
    if (factory->readClassInfo(i, &plain) != kResultOk) {
      ok = run.fail("readClassInfo(" + std::to_string(i) + ") fails");
      break;
    }
    const std::string category = recordText(plain.category, sizeof plain.category);
    const std::string name = recordText(plain.name, sizeof plain.name);
    std::printf("class %d: %s \"%s\" %s, limit %d\n", i, category.c_str(), name.c_str(),
                Sim::identifierName(plain.classId).c_str(), plain.instanceLimit);
    if (category != classShapes()[static_cast<std::size_t>(i)].category)
      ok = run.fail("class " + std::to_string(i) + " is \"" + category + "\", not \"" +
                    classShapes()[static_cast<std::size_t>(i)].category + "\"");
    if (plain.instanceLimit < 1)
      ok = run.fail("class " + std::to_string(i) + " has the instance limit " +
                    std::to_string(plain.instanceLimit));
    // Without IPluginFactory3 there is only the plain record to look at; the caller has already
    // failed the run for that.
    if (factory3 == nullptr) continue;
    ClassInfoExtended extended{};
    ClassInfoWide wide{};
    if (factory3->readClassInfoExtended(i, &extended) != kResultOk ||
        factory3->readClassInfoWide(i, &wide) != kResultOk) {
      ok = run.fail("the extended or wide record of class " + std::to_string(i) + " fails");
      continue;
    }
    if (std::memcmp(extended.classId, plain.classId, 16) != 0 ||
        std::memcmp(wide.classId, plain.classId, 16) != 0 ||
        recordText(extended.category, sizeof extended.category) != category ||
        recordText(wide.category, sizeof wide.category) != category ||
        recordText(extended.name, sizeof extended.name) != name ||
        extended.instanceLimit != plain.instanceLimit || wide.instanceLimit != plain.instanceLimit)
      ok = run.fail("the three records of class " + std::to_string(i) + " disagree");
    // The name is the wide record's one field compared here as 16-bit text, so it is narrowed
    // first, and 64 counts characters where the recordText calls pass bytes. An empty wide name is
    // accepted.
    const std::string wideName = wideField(wide.name, 64);
    if (!wideName.empty() && wideName != name)
      ok =
          run.fail("the wide record of class " + std::to_string(i) + " names \"" + wideName + "\"");
  }
  return ok;
}

// Bad indices and null records are refused, and nothing is written.
bool checkRefusedRecords(CheckRun& run, IPluginFactory* factory, IPluginFactory3* factory3,
                         int32 count) {
  bool ok = true;
  // One below the range, the first index past its end and one far beyond: with three classes these
  // are -1, 3 and 1003.
  for (const int32 index : {-1, count, count + 1000}) {
    ClassInfo plain;
    // A known pattern in the whole record shows a write even where the module would have written
    // zeros, which a cleared record would hide.
    std::memset(&plain, 0xA5, sizeof plain);
    const ClassInfo untouched = plain;
    if (factory->readClassInfo(index, &plain) != kInvalidArgument ||
        std::memcmp(&plain, &untouched, sizeof plain) != 0)
      ok = run.fail("readClassInfo(" + std::to_string(index) +
                    ") does not refuse with kInvalidArgument or writes");
    if (factory3 != nullptr) {
      ClassInfoExtended extended;
      ClassInfoWide wide;
      std::memset(&extended, 0xA5, sizeof extended);
      std::memset(&wide, 0xA5, sizeof wide);
      if (factory3->readClassInfoExtended(index, &extended) != kInvalidArgument ||
          factory3->readClassInfoWide(index, &wide) != kInvalidArgument ||
          reinterpret_cast<unsigned char*>(&extended)[0] != 0xA5 ||
          reinterpret_cast<unsigned char*>(&wide)[0] != 0xA5)
        ok = run.fail("the extended or wide record of index " + std::to_string(index) +
                      " is not refused");
    }
  }
  // Index 0 is valid, so the refusal can only come from the null pointer. readFactoryInfo differs:
  // checkFactoryRecords expects kResultOk from it for null.
  if (factory->readClassInfo(0, nullptr) != kInvalidArgument ||
      (factory3 != nullptr && (factory3->readClassInfoExtended(0, nullptr) != kInvalidArgument ||
                               factory3->readClassInfoWide(0, nullptr) != kInvalidArgument)))
    ok = run.fail("a null record is not refused with kInvalidArgument");
  return ok;
}

bool checkFactoryRecords(CheckRun& run) {
  Loaded module(run.options().modulePath);
  IPluginFactory* factory = module.loaded() ? module.factory() : nullptr;
  if (factory == nullptr) return run.fail("no factory");
  // From here on failures are gathered in `ok` instead of returned at once, so the function still
  // reaches the releases at its end.
  bool ok = true;
  void* object = nullptr;
  IPluginFactory3* factory3 = nullptr;
  // The answer carries a reference of its own, released below. When it is missing, factory3 stays
  // null and the helpers check the plain records alone.
  if (factory->queryInterface(IID_IPluginFactory3.bytes(), &object) == kResultOk && object)
    factory3 = static_cast<IPluginFactory3*>(object);
  else
    ok = run.fail("the factory does not answer IPluginFactory3");
  if (factory->readFactoryInfo(nullptr) != kResultOk)
    ok = run.fail("readFactoryInfo(null) does not answer kResultOk");
  FactoryInfo info{};
  factory->readFactoryInfo(&info);
  std::printf("factory of \"%s\"\n", recordText(info.vendor, sizeof info.vendor).c_str());
  const int32 count = factory->classCount();
  if (count != static_cast<int32>(classShapes().size()))
    ok = run.fail("the factory lists " + std::to_string(count) + " classes, not 3");
  ok = checkClassRecords(run, factory, factory3, count, ok);
  // The call stands before `&& ok` so that the refusals are tried even after an earlier failure;
  // the other way round they would be skipped.
  ok = checkRefusedRecords(run, factory, factory3, count) && ok;
  if (factory3 != nullptr) {
    // A context that offers nothing.
    Sim::SimHost bare;
    bare.withhold(IID_IIdleManager);
    // A null context must be taken as well as a real one. It is passed second, while `bare` still
    // exists.
    if (factory3->attachHostContext(bare.context()) != kResultOk ||
        factory3->attachHostContext(nullptr) != kResultOk)
      ok = run.fail("attachHostContext does not answer kResultOk");
    factory3->release();
  }
  // This can reach 0 only because factory3, a reference to the same object, was released just
  // before.
  if (factory->release() != 0) ok = run.fail("the factory outlives its last release");
  return ok;
}

bool checkClasses(CheckRun& run) {
  Loaded module(run.options().modulePath);
  IPluginFactory* factory = module.loaded() ? module.factory() : nullptr;
  if (factory == nullptr) return run.fail("no factory");
  bool ok = checkQueries(
      run, "the factory", factory,
      {&IID_IPluginFactory, &IID_FUnknown, &IID_IPluginFactory2, &IID_IPluginFactory3});
  for (int32 i = 0; i < factory->classCount(); ++i) {
    ClassInfo info{};
    // A record that fails, or below a category without a shape, is passed over here;
    // checkFactoryRecords is the check that fails for it.
    if (factory->readClassInfo(i, &info) != kResultOk) continue;
    const std::string category = recordText(info.category, sizeof info.category);
    const ClassShape* shape = nullptr;
    for (const ClassShape& candidate : classShapes())
      if (category == candidate.category) shape = &candidate;
    if (shape == nullptr) continue;
    run.progress("class " + category);
    // Created through each interface it answers; released at once.
    for (const FUID* iid : shape->interfaces) {
      void* object = sentinel();
      if (factory->createObject(info.classId, iid->bytes(), &object) != kResultOk ||
          object == nullptr || object == sentinel()) {
        ok = run.fail("createObject(" + category + ", " + Sim::identifierName(iid->bytes()) +
                      ") fails");
        continue;
      }
      auto* created = static_cast<FUnknown*>(object);
      // createObject must leave exactly one reference, the caller's. One that is created with a
      // count of 1 and then queried for `iid` without giving the first reference back would show 2
      // here and never end.
      if (countOf(created) != 1)
        ok = run.fail("a new " + category + " object has the count " +
                      std::to_string(countOf(created)));
      if (created->release() != 0)
        ok = run.fail("the one release of a new " + category + " object does not end it");
    }
    // Refusals: an interface the class does not answer, and a class
    // identifier one bit away.
    for (const FUID* iid : {&IID_IPluginFactory, &IID_IHostRoot}) {
      void* object = sentinel();
      if (factory->createObject(info.classId, iid->bytes(), &object) != kNoInterface ||
          object != nullptr)
        ok = run.fail("createObject(" + category + ", " + Sim::identifierName(iid->bytes()) +
                      ") is not refused with kNoInterface and null");
    }
    // The record holds plain bytes, so they are copied into an FUID for nearly to alter. FUnknown
    // is asked for because every class answers it, which leaves the class identifier as the only
    // ground for the refusal.
    FUID wrongClass;
    std::memcpy(wrongClass.data, info.classId, 16);
    wrongClass = nearly(wrongClass);
    void* object = sentinel();
    if (factory->createObject(wrongClass.bytes(), IID_FUnknown.bytes(), &object) != kNoInterface ||
        object != nullptr)
      ok = run.fail("a class identifier one bit from " + category + "'s is not refused");

    object = nullptr;
    // A failure to create is not reported again, since the loop above has already tried this same
    // interface. The object is new, as the earlier ones ended with their release.
    if (factory->createObject(info.classId, shape->interfaces.front()->bytes(), &object) ==
            kResultOk &&
        object != nullptr) {
      auto* created = static_cast<FUnknown*>(object);
      ok = checkQueries(run, category, created, shape->interfaces) && ok;
      if (created->release() != 0)
        ok = run.fail("the " + category + " object outlives its last release");
    }
  }
  if (factory->release() != 0) ok = run.fail("the factory outlives its last release");
  return ok;
}

}  // namespace

void addInterfaceChecks(std::vector<Check>& checks) {
  // selectChecks keeps this order, so the exports are tried before the two checks that need a
  // factory from them. The names are what --only matches.
  checks.push_back(
      {"exports", 1, "InitDll, ExitDll, GetPluginFactory and the factory's life", checkExports});
  checks.push_back({"factory_records", 1,
                    "the factory's records and class table, bad indices refused",
                    checkFactoryRecords});
  checks.push_back({"classes", 1,
                    "each class created and released; queryInterface identities, refusals, counts",
                    checkClasses});
}

}  // namespace Corvalune::Host
