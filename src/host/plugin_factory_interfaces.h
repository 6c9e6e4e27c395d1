#pragma once

// The class factory's interfaces and the records it hands to the host. The
// records cross the host boundary byte for byte; text fields are filled like a
// bounded copy (at most the field's size, the rest zero, no terminator when the
// text fills the field).

#include <cstddef>

#include "com/funknown.h"

namespace Corvalune {

struct FactoryInfo {
  char vendor[64];
  char aux1[256];
  char aux2[128];
  int32 flags;
};

struct ClassInfo {
  uint8 classId[16];
  int32 instanceLimit;  // 1: the host keeps one object; kNoInstanceLimit: no limit
  char category[32];
  char name[64];
};

struct ClassInfoExtended {
  uint8 classId[16];
  int32 instanceLimit;
  char category[32];
  char name[64];
  uint32 classFlags;
  char subcategories[128];
  char vendor[64];
  char version[64];
  char extraVersion[64];
};

struct ClassInfoWide {
  uint8 classId[16];
  int32 instanceLimit;
  char category[32];
  char16 name[64];
  uint32 classFlags;
  char subcategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 extraVersion[64];
};

inline constexpr int32 kNoInstanceLimit = 0x7FFFFFFF;

static_assert(sizeof(FactoryInfo) == 452);
static_assert(offsetof(FactoryInfo, aux1) == 64 && offsetof(FactoryInfo, aux2) == 320 &&
              offsetof(FactoryInfo, flags) == 448);
static_assert(sizeof(ClassInfo) == 116);
static_assert(offsetof(ClassInfo, instanceLimit) == 16 && offsetof(ClassInfo, category) == 20 &&
              offsetof(ClassInfo, name) == 52);
static_assert(sizeof(ClassInfoExtended) == 440);
static_assert(offsetof(ClassInfoExtended, classFlags) == 116 &&
              offsetof(ClassInfoExtended, subcategories) == 120 &&
              offsetof(ClassInfoExtended, vendor) == 248 &&
              offsetof(ClassInfoExtended, version) == 312 &&
              offsetof(ClassInfoExtended, extraVersion) == 376);
static_assert(sizeof(ClassInfoWide) == 696);
static_assert(offsetof(ClassInfoWide, name) == 52 && offsetof(ClassInfoWide, classFlags) == 180 &&
              offsetof(ClassInfoWide, subcategories) == 184 &&
              offsetof(ClassInfoWide, vendor) == 312 && offsetof(ClassInfoWide, version) == 440 &&
              offsetof(ClassInfoWide, extraVersion) == 568);

extern const FUID IID_IPluginFactory;  // {7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F}
class IPluginFactory : public FUnknown {
 public:
  // [host thread] 3: copies the factory's record when `info` is not null;
  // answers kResultOk in every case.
  virtual tresult PLUGIN_API readFactoryInfo(FactoryInfo* info) = 0;
  // [host thread] 4: the number of classes.
  virtual int32 PLUGIN_API classCount() = 0;
  // [host thread] 5: kInvalidArgument for a null record or a bad index.
  virtual tresult PLUGIN_API readClassInfo(int32 index, ClassInfo* info) = 0;
  // [host thread] 6: a new object of the class, asked for the interface.
  virtual tresult PLUGIN_API createObject(const TUID classId, const TUID iid, void** obj) = 0;

 protected:
  ~IPluginFactory() = default;
};
template <>
struct InterfaceTraits<IPluginFactory> : InterfaceOf<FUnknown, IID_IPluginFactory> {};

extern const FUID IID_IPluginFactory2;  // {0007B650-F24B-4C0B-A464-EDB9F00B2ABB}
class IPluginFactory2 : public IPluginFactory {
 public:
  // [host thread] 7.
  virtual tresult PLUGIN_API readClassInfoExtended(int32 index, ClassInfoExtended* info) = 0;

 protected:
  ~IPluginFactory2() = default;
};
template <>
struct InterfaceTraits<IPluginFactory2> : InterfaceOf<IPluginFactory, IID_IPluginFactory2> {};

extern const FUID IID_IPluginFactory3;  // {4555A2AB-C123-4E57-9B12-291036878931}
class IPluginFactory3 : public IPluginFactory2 {
 public:
  // [host thread] 8.
  virtual tresult PLUGIN_API readClassInfoWide(int32 index, ClassInfoWide* info) = 0;
  // [host thread] 9: answers kResultOk whatever the context offers.
  virtual tresult PLUGIN_API attachHostContext(FUnknown* context) = 0;

 protected:
  ~IPluginFactory3() = default;
};
template <>
struct InterfaceTraits<IPluginFactory3> : InterfaceOf<IPluginFactory2, IID_IPluginFactory3> {};

}  // namespace Corvalune
