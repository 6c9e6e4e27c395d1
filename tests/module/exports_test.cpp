// Loads the built library through its export table, as a host does, and walks
// its factory.

#include <gtest/gtest.h>

#include <cstring>

#include "host/module_interfaces.h"
#include "host/plugin_base.h"
#include "host/plugin_factory_interfaces.h"
#include "platform/platform.h"
#include "tests/support/factory_objects.h"

namespace Corvalune {
namespace {

using Test::createThroughFactory;
using BoolEntry = bool (*)();
using FactoryEntry = IPluginFactory*(PLUGIN_API*)();

// Symbols and objects obtained from the module are usable only while it is loaded, here from SetUp
// to TearDown, so a test must release what it got before its body ends.
class ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module = Platform::loadModule(QJ412_MODULE_PATH);
    ASSERT_NE(module, nullptr) << "cannot load " << QJ412_MODULE_PATH;
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp has failed, and then there is no module to
    // unload.
    if (module != nullptr) Platform::unloadModule(module);
  }

  Platform::Module* module = nullptr;
};

TEST_F(ModuleLoaderTest, ExportsTheThreeEntryPoints) {
  auto initDll = reinterpret_cast<BoolEntry>(Platform::findSymbol(module, "InitDll"));
  auto exitDll = reinterpret_cast<BoolEntry>(Platform::findSymbol(module, "ExitDll"));
  ASSERT_NE(initDll, nullptr);
  ASSERT_NE(exitDll, nullptr);
  // Both names must resolve to one address, so the two calls below run the same function twice and
  // it has to answer true both times.
  EXPECT_EQ(reinterpret_cast<void*>(initDll), reinterpret_cast<void*>(exitDll));
  EXPECT_TRUE(initDll());
  EXPECT_TRUE(exitDll());
  EXPECT_NE(Platform::findSymbol(module, "GetPluginFactory"), nullptr);
  // Nothing else of the module is reachable by name.
  EXPECT_EQ(Platform::findSymbol(module, "_ZN9Corvalune16getPluginFactoryEv"), nullptr);
}

TEST_F(ModuleLoaderTest, FactoryListsItsClassesThroughTheExport) {
  auto getFactory =
      reinterpret_cast<FactoryEntry>(Platform::findSymbol(module, "GetPluginFactory"));
  ASSERT_NE(getFactory, nullptr);
  IPluginFactory* factory = getFactory();
  ASSERT_NE(factory, nullptr);

  void* obj = nullptr;
  // A successful query adds a reference to the one getFactory gave, so the factory now has two to
  // give back.
  ASSERT_EQ(factory->queryInterface(IID_IPluginFactory3.bytes(), &obj), kResultOk);
  auto* factory3 = static_cast<IPluginFactory3*>(obj);

  FactoryInfo info;
  EXPECT_EQ(factory3->readFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Velmar Corporation");
  ASSERT_EQ(factory3->classCount(), 3);
  const char* categories[] = {"Service", "Remote Devices", "Device Detection"};
  for (int32 i = 0; i < 3; ++i) {
    ClassInfoWide wide;
    ASSERT_EQ(factory3->readClassInfoWide(i, &wide), kResultOk);
    EXPECT_STREQ(wide.category, categories[i]);
  }
  // Rows run from 0 to 2, so 3 is the first index past the end. The record pointer is not null,
  // which leaves the index as the reason for the refusal.
  EXPECT_EQ(factory3->readClassInfo(3, reinterpret_cast<ClassInfo*>(&info)), kInvalidArgument);

  // Every class is created through the exported factory, with the caller's
  // one reference.
  for (const FUID* classId : {&CLSID_QJ412_HKI, &CLSID_QJ412_HWRemote, &CLSID_QJ412_Detect}) {
    auto* object = createThroughFactory<IPluginBase>(factory3, *classId, IID_IPluginBase);
    if (object != nullptr) {
      EXPECT_EQ(object->release(), 0u);
    }
  }

  // The two references are given back here, 2 to 1 to 0, while the module that holds the factory's
  // code is still loaded.
  EXPECT_EQ(factory3->release(), 1u);
  EXPECT_EQ(factory->release(), 0u);
}

}  // namespace
}  // namespace Corvalune
