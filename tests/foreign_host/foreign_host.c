/* A host of its own: written in C and compiled apart from the module, with
 * none of its headers and none of its type information, as a workstation
 * built by another compiler is. It loads the built module through its
 * exports, reads the class factory's records, creates the service from the
 * record's class identifier and hands it, and the factory, a context object
 * of its own whose table carries no type information at all. The module
 * calls into that object; a build that checks the dynamic type of every
 * object it calls through would stop at the first such call.
 *
 * Usage: foreign_host <module file>. Exits 0 when every answer is the
 * documented one, 1 after printing each one that is not. */

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#define HOST_API __stdcall
#else
#include <dlfcn.h>
#define HOST_API
#endif

typedef int32_t tresult;
enum { kResultOk = 0, kResultFalse = 1 };
#define kNoInterface ((tresult)0x80004002u)

/* The records and tables, slot by slot, as the host side declares them. */
typedef struct {
  char vendor[64];
  char aux1[256];
  char aux2[128];
  int32_t flags;
} FactoryInfo;

typedef struct {
  uint8_t classId[16];
  int32_t instanceLimit;
  char category[32];
  char name[64];
} ClassInfo;

typedef struct HostUnknown HostUnknown;
typedef struct {
  tresult(HOST_API* queryInterface)(HostUnknown* self, const uint8_t* iid, void** obj);
  uint32_t(HOST_API* addRef)(HostUnknown* self);
  uint32_t(HOST_API* release)(HostUnknown* self);
} HostUnknownTable;
struct HostUnknown {
  const HostUnknownTable* table;
};

typedef struct Factory Factory;
typedef struct {
  tresult(HOST_API* queryInterface)(Factory* self, const uint8_t* iid, void** obj);
  uint32_t(HOST_API* addRef)(Factory* self);
  uint32_t(HOST_API* release)(Factory* self);
  tresult(HOST_API* readFactoryInfo)(Factory* self, FactoryInfo* info);
  int32_t(HOST_API* classCount)(Factory* self);
  tresult(HOST_API* readClassInfo)(Factory* self, int32_t index, ClassInfo* info);
  tresult(HOST_API* createObject)(Factory* self, const uint8_t* classId, const uint8_t* iid,
                                  void** obj);
  /* Third version. */
  void* readClassInfoExtended;
  void* readClassInfoWide;
  tresult(HOST_API* attachHostContext)(Factory* self, HostUnknown* context);
} FactoryTable;
struct Factory {
  const FactoryTable* table;
};

typedef struct PluginBase PluginBase;
typedef struct {
  tresult(HOST_API* queryInterface)(PluginBase* self, const uint8_t* iid, void** obj);
  uint32_t(HOST_API* addRef)(PluginBase* self);
  uint32_t(HOST_API* release)(PluginBase* self);
  tresult(HOST_API* initialize)(PluginBase* self, HostUnknown* context);
  tresult(HOST_API* terminate)(PluginBase* self);
} PluginBaseTable;
struct PluginBase {
  const PluginBaseTable* table;
};

/* Identifiers in their byte form. */
static const uint8_t kIPluginBase[16] = {0xDB, 0x8D, 0x88, 0x22, 0x6E, 0x15, 0xAE, 0x45,
                                         0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25};
static const uint8_t kIPluginFactory3[16] = {0xAB, 0xA2, 0x55, 0x45, 0x23, 0xC1, 0x57, 0x4E,
                                             0x9B, 0x12, 0x29, 0x10, 0x36, 0x87, 0x89, 0x31};

/* The context: it offers no interface and counts the module's questions. Its
 * table is preceded by two empty words where a C++ compiler would put the
 * offset to the object's start and its type information. */
static int contextQueries = 0;
static int contextReferences = 1;

static tresult HOST_API contextQueryInterface(HostUnknown* self, const uint8_t* iid, void** obj) {
  (void)self;
  (void)iid;
  ++contextQueries;
  if (obj != NULL) *obj = NULL;
  return kNoInterface;
}
static uint32_t HOST_API contextAddRef(HostUnknown* self) {
  (void)self;
  return (uint32_t)++contextReferences;
}
static uint32_t HOST_API contextRelease(HostUnknown* self) {
  (void)self;
  return (uint32_t)--contextReferences;
}

static const struct {
  void* offsetToTop;
  void* typeInformation;
  HostUnknownTable table;
} contextTable = {NULL, NULL, {contextQueryInterface, contextAddRef, contextRelease}};
static HostUnknown context = {&contextTable.table};

static int faults = 0;
static void expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "foreign_host: %s\n", what);
    ++faults;
  }
}

typedef bool (*InitFunction)(void);
typedef Factory*(HOST_API* GetFactoryFunction)(void);

#if defined(_WIN32)
static HMODULE module = NULL;
#else
static void* module = NULL;
#endif

/* Copies the address of an export into a function pointer of the caller's
 * type; false when the module does not export the name. */
static bool findExport(const char* name, void* function, size_t size) {
#if defined(_WIN32)
  FARPROC address = GetProcAddress(module, name);
#else
  void* address = dlsym(module, name);
#endif
  if (address == NULL || size != sizeof address) return false;
  memcpy(function, &address, size);
  return true;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: foreign_host <module file>\n");
    return 2;
  }
#if defined(_WIN32)
  module = LoadLibraryA(argv[1]);
#else
  module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
#endif
  if (module == NULL) {
#if defined(_WIN32)
    fprintf(stderr, "foreign_host: cannot load %s (error %lu)\n", argv[1],
            (unsigned long)GetLastError());
#else
    fprintf(stderr, "foreign_host: cannot load %s: %s\n", argv[1], dlerror());
#endif
    return 1;
  }

  InitFunction initDll;
  InitFunction exitDll;
  GetFactoryFunction getFactory;
  if (!findExport("InitDll", &initDll, sizeof initDll) ||
      !findExport("ExitDll", &exitDll, sizeof exitDll) ||
      !findExport("GetPluginFactory", &getFactory, sizeof getFactory)) {
    fprintf(stderr, "foreign_host: %s lacks InitDll, ExitDll or GetPluginFactory\n", argv[1]);
    return 1;
  }
  expect(initDll(), "InitDll reports failure");

  Factory* factory = getFactory();
  expect(factory != NULL, "GetPluginFactory answers no factory");
  if (factory == NULL) return 1;

  FactoryInfo info;
  expect(factory->table->readFactoryInfo(factory, &info) == kResultOk, "readFactoryInfo fails");
  const int32_t count = factory->table->classCount(factory);
  expect(count == 3, "the factory does not hold three classes");

  /* The service's class identifier, from its record. */
  int serviceFound = 0, remoteFound = 0, detectionFound = 0;
  uint8_t serviceId[16] = {0};
  for (int32_t i = 0; i < count; ++i) {
    ClassInfo record;
    memset(&record, 0, sizeof record);
    expect(factory->table->readClassInfo(factory, i, &record) == kResultOk,
           "readClassInfo fails for a listed class");
    if (strncmp(record.category, "Service", sizeof record.category) == 0) {
      serviceFound = 1;
      memcpy(serviceId, record.classId, sizeof serviceId);
    } else if (strncmp(record.category, "Remote Devices", sizeof record.category) == 0) {
      remoteFound = 1;
    } else if (strncmp(record.category, "Device Detection", sizeof record.category) == 0) {
      detectionFound = 1;
    }
  }
  expect(serviceFound && remoteFound && detectionFound,
         "the records lack the Service, Remote Devices or Device Detection class");

  /* The factory asks the host's context what it offers. */
  Factory* factory3 = NULL;
  expect(
      factory->table->queryInterface(factory, kIPluginFactory3, (void**)&factory3) == kResultOk &&
          factory3 != NULL,
      "the factory does not answer its third version");
  if (factory3 != NULL) {
    const int before = contextQueries;
    expect(factory3->table->attachHostContext(factory3, &context) == kResultOk,
           "attachHostContext fails");
    expect(contextQueries > before, "attachHostContext did not ask the context");
    factory3->table->release(factory3);
  }

  /* The service asks the context for the host's product and declines a host
   * that offers none. */
  PluginBase* service = NULL;
  expect(factory->table->createObject(factory, serviceId, kIPluginBase, (void**)&service) ==
                 kResultOk &&
             service != NULL,
         "the service cannot be created through the factory");
  if (service != NULL) {
    const int before = contextQueries;
    expect(service->table->initialize(service, &context) == kResultFalse,
           "the service does not decline a host without a product record");
    expect(contextQueries > before, "the service did not ask the context");
    expect(service->table->terminate(service) == kResultOk, "terminate fails");
    expect(service->table->release(service) == 0, "the service outlives its last release");
  }
  expect(contextReferences == 1, "the module kept or dropped a reference to the context");

  factory->table->release(factory);
  expect(exitDll(), "ExitDll reports failure");
#if defined(_WIN32)
  FreeLibrary(module);
#else
  dlclose(module);
#endif
  if (faults == 0) printf("foreign_host: every answer as documented\n");
  return faults == 0 ? 0 : 1;
}
