#include "module/plugin_factory.h"

// The product's names and version, which the DLL's version resource shows too.
#include <qj412_version.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "com/counted_ref.h"
#include "host/module_interfaces.h"
#include "host/object_model.h"

namespace Corvalune {

namespace {

constexpr int32 kRowGrowth = 10;

// The one live factory. It holds no reference of its own; the factory's
// destructor clears it.
CPluginFactory* liveFactory = nullptr;

// One bit per static record, set when the record has been built.
enum RecordBuilt : uint32 {
  kFactoryInfoBuilt = 1,
  kServiceInfoBuilt = 2,
  kRemoteInfoBuilt = 4,
  kDetectionInfoBuilt = 8,
};
uint32 recordsBuilt = 0;

FactoryInfo factoryInfo;
ClassInfoExtended serviceClassInfo;
ClassInfo remoteClassInfo;
ClassInfo detectionClassInfo;

// Copies at most `size` bytes of the text and zeroes the rest of the field;
// a text that fills the field has no terminator in it.
void copyField(char* field, std::size_t size, const char* text) {
  std::memset(field, 0, size);
  const std::size_t length = std::strlen(text);
  std::memcpy(field, text, length < size ? length : size);
}

// Widens each 8-bit character of the text into one 16-bit character, at most
// 64 of them; the rest of the field is zero, whatever the record held after
// the text's terminator.
void widenField(char16 (&field)[64], const char (&text)[64]) {
  int i = 0;
  for (; i < 64 && text[i] != 0; ++i)
    field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
  for (; i < 64; ++i) field[i] = 0;
}

void setClassId(uint8 (&field)[16], const FUID& id) { std::memcpy(field, id.bytes(), 16); }

const FactoryInfo& moduleFactoryInfo() {
  if ((recordsBuilt & kFactoryInfoBuilt) == 0) {
    std::memset(&factoryInfo, 0, sizeof factoryInfo);
    copyField(factoryInfo.vendor, sizeof factoryInfo.vendor, QJ412_COMPANY_NAME);
    recordsBuilt |= kFactoryInfoBuilt;
  }
  return factoryInfo;
}

const ClassInfoExtended* serviceInfo() {
  if ((recordsBuilt & kServiceInfoBuilt) == 0) {
    std::memset(&serviceClassInfo, 0, sizeof serviceClassInfo);
    setClassId(serviceClassInfo.classId, CLSID_QJ412_HKI);
    serviceClassInfo.instanceLimit = 1;
    copyField(serviceClassInfo.category, sizeof serviceClassInfo.category, "Service");
    copyField(serviceClassInfo.name, sizeof serviceClassInfo.name, QJ412_PRODUCT_NAME);
    copyField(serviceClassInfo.version, sizeof serviceClassInfo.version, QJ412_VERSION_TEXT);
    recordsBuilt |= kServiceInfoBuilt;
  }
  return &serviceClassInfo;
}

const ClassInfo* basicInfo(ClassInfo& record, uint32 bit, const FUID& id, int32 limit,
                           const char* category, const char* name) {
  if ((recordsBuilt & bit) == 0) {
    std::memset(&record, 0, sizeof record);
    setClassId(record.classId, id);
    record.instanceLimit = limit;
    copyField(record.category, sizeof record.category, category);
    copyField(record.name, sizeof record.name, name);
    recordsBuilt |= bit;
  }
  return &record;
}

}  // namespace

CPluginFactory::CPluginFactory(const FactoryInfo& info) : factoryInfo_(info) {}

CPluginFactory::~CPluginFactory() {
  std::free(rows_);
  if (liveFactory == this) liveFactory = nullptr;
}

tresult PLUGIN_API CPluginFactory::readFactoryInfo(FactoryInfo* info) {
  if (info != nullptr) *info = factoryInfo_;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::classCount() { return rowCount_; }

const CPluginFactory::ClassEntry* CPluginFactory::row(int32 index) const {
  if (index < 0 || index >= rowCount_) return nullptr;
  return &rows_[index];
}

tresult PLUGIN_API CPluginFactory::readClassInfo(int32 index, ClassInfo* info) {
  const ClassEntry* entry = row(index);
  if (info == nullptr || entry == nullptr) return kInvalidArgument;
  std::memcpy(info, &entry->info, sizeof(ClassInfo));
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::readClassInfoExtended(int32 index, ClassInfoExtended* info) {
  const ClassEntry* entry = row(index);
  if (info == nullptr || entry == nullptr) return kInvalidArgument;
  *info = entry->info;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::readClassInfoWide(int32 index, ClassInfoWide* info) {
  const ClassEntry* entry = row(index);
  if (info == nullptr || entry == nullptr) return kInvalidArgument;
  *info = entry->wide;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createObject(const TUID classId, const TUID iid, void** obj) {
  // Without an out pointer no object could be handed over: create none.
  if (obj == nullptr) return kNoInterface;
  for (int32 i = 0; i < rowCount_; ++i) {
    if (!sameIdentifier(rows_[i].info.classId, classId)) continue;
    // The query adds the caller's reference; the holder drops the one that
    // creation gave, and so destroys the object when the query failed.
    auto object = CountedRef<FUnknown>::adopt(rows_[i].create(rows_[i].context));
    if (!object) break;
    if (object->queryInterface(iid, obj) == kResultOk) return kResultOk;
    break;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::attachHostContext(FUnknown* context) {
  if (context == nullptr) return kResultOk;
  if (auto environment = queryRef<IHostEnvironment>(context, IID_IHostEnvironment)) {
    // The host's answer is asked for as the host expects, and not kept.
    (void)environment->environmentValue();
  }
  return kResultOk;
}

bool CPluginFactory::registerClass(const ClassInfo* info, CreateFunction create) {
  if (info == nullptr || create == nullptr) return false;
  ClassInfoExtended extended;
  std::memset(&extended, 0, sizeof extended);
  std::memcpy(&extended, info, sizeof(ClassInfo));
  return registerClass(&extended, create);
}

bool CPluginFactory::registerClass(const ClassInfoExtended* info, CreateFunction create) {
  if (info == nullptr || create == nullptr) return false;
  if (rowCount_ == rowCapacity_) {
    const int32 capacity = rowCapacity_ + kRowGrowth;
    void* grown = std::realloc(rows_, static_cast<std::size_t>(capacity) * sizeof(ClassEntry));
    if (grown == nullptr) return false;
    rows_ = static_cast<ClassEntry*>(grown);
    rowCapacity_ = capacity;
  }
  ClassEntry& entry = rows_[rowCount_];
  std::memset(&entry, 0, sizeof entry);
  entry.info = *info;
  std::memcpy(entry.wide.classId, info->classId, sizeof entry.wide.classId);
  entry.wide.instanceLimit = info->instanceLimit;
  std::memcpy(entry.wide.category, info->category, sizeof entry.wide.category);
  entry.wide.classFlags = info->classFlags;
  std::memcpy(entry.wide.subcategories, info->subcategories, sizeof entry.wide.subcategories);
  widenField(entry.wide.name, info->name);
  widenField(entry.wide.vendor, info->vendor);
  widenField(entry.wide.version, info->version);
  widenField(entry.wide.extraVersion, info->extraVersion);
  entry.create = create;
  entry.context = nullptr;
  ++rowCount_;
  return true;
}

IPluginFactory* getPluginFactory() {
  if (liveFactory != nullptr) {
    liveFactory->addRef();
    return liveFactory;
  }
  auto* factory = new (std::nothrow) CPluginFactory(moduleFactoryInfo());
  if (factory == nullptr) return nullptr;
  liveFactory = factory;
  factory->registerClass(serviceInfo(), createHostService);
  factory->registerClass(basicInfo(remoteClassInfo, kRemoteInfoBuilt, CLSID_QJ412_HWRemote,
                                   kNoInstanceLimit, "Remote Devices", "Corvalune QJ412"),
                         createRemoteDevice);
  factory->registerClass(basicInfo(detectionClassInfo, kDetectionInfoBuilt, CLSID_QJ412_Detect, 1,
                                   "Device Detection", ""),
                         createDetection);
  return factory;
}

}  // namespace Corvalune
