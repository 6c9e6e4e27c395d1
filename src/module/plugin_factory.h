#pragma once

// The class factory: lists the module's three classes and creates objects of
// them by class identifier. One factory lives at a time; it is built on the
// first request and again after the host released the last reference.

#include "com/com_object.h"
#include "host/plugin_factory_interfaces.h"
#include "module/class_table.h"

namespace Corvalune {

// One table, IPluginFactory3, which answers IPluginFactory, IPluginFactory2
// and IPluginFactory3 alike.
class CPluginFactory : public ComObject<CPluginFactory, IPluginFactory3> {
 public:
  explicit CPluginFactory(const FactoryInfo& info);

  // IPluginFactory
  tresult PLUGIN_API readFactoryInfo(FactoryInfo* info) override;
  int32 PLUGIN_API classCount() override;
  tresult PLUGIN_API readClassInfo(int32 index, ClassInfo* info) override;
  tresult PLUGIN_API createObject(const TUID classId, const TUID iid, void** obj) override;
  // IPluginFactory2
  tresult PLUGIN_API readClassInfoExtended(int32 index, ClassInfoExtended* info) override;
  // IPluginFactory3
  tresult PLUGIN_API readClassInfoWide(int32 index, ClassInfoWide* info) override;
  tresult PLUGIN_API attachHostContext(FUnknown* context) override;

  virtual ~CPluginFactory();

  // Appends a row to the class table; false when a record or the create
  // function is missing or the table cannot grow.
  bool registerClass(const ClassInfo* info, CreateFunction create);
  bool registerClass(const ClassInfoExtended* info, CreateFunction create);

  CPluginFactory(const CPluginFactory&) = delete;
  CPluginFactory& operator=(const CPluginFactory&) = delete;

 private:
  struct ClassEntry {
    ClassInfoExtended info;
    ClassInfoWide wide;
    CreateFunction create;
    void* context;
  };

  // The row at `index`, or null for a bad index.
  const ClassEntry* row(int32 index) const;

  FactoryInfo factoryInfo_;
  ClassEntry* rows_ = nullptr;
  int32 rowCount_ = 0;
  int32 rowCapacity_ = 0;
};

// The live factory with one more reference for the caller, built when there
// is none. Null only when the factory cannot be allocated.
IPluginFactory* getPluginFactory();

}  // namespace Corvalune
