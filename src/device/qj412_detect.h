#pragma once

// QJ412_Detect: the controller's plug-and-play detection, which the host's
// device setup runs. When the host does not know the controller's remote
// device yet, the detection has it create one and assigns it the
// controller's pair of MIDI ports (PortSetter). A module-wide flag records
// that the controller is known; while it is set, or while the module has no
// host root, `initialize` answers kResultFalse.
//
// One object, one reference count, two interface tables: IPluginBase
// (primary, also FUnknown) and IDetector. The second table forwards
// queryInterface, addRef and release to the object.

#include <atomic>

#include "com/com_object.h"
#include "host/module_interfaces.h"
#include "host/plugin_base.h"

namespace Corvalune {

// Set when a detection finds the controller's remote device known to the
// host or registers it; never cleared while the module is loaded.
extern std::atomic<bool> controllerRegistered;

class QJ412_Detect : public ComObject<QJ412_Detect, IPluginBase, IDetector> {
 public:
  // The record's texts: module constants that stay valid while it is loaded.
  static constexpr const char* kCategory = "Remote Devices";
  static constexpr const char* kSubcategory = "Plug and Play";

  QJ412_Detect() = default;
  QJ412_Detect(const QJ412_Detect&) = delete;
  QJ412_Detect& operator=(const QJ412_Detect&) = delete;

  // --- IPluginBase [host thread] --------------------------------------------
  // The context is not used. kResultOk while a host root is set and the
  // controller is not registered yet, else kResultFalse.
  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  virtual ~QJ412_Detect() = default;

  // --- IDetector [host thread] ----------------------------------------------
  // kResultOk when the controller's device is known or was registered now;
  // otherwise PortSetter::assignPorts's result.
  tresult PLUGIN_API detect() override;
  // Fills the category and subcategory; the host's middle field stays.
  tresult PLUGIN_API readCategories(DetectionCategories* categories) override;
};

}  // namespace Corvalune
