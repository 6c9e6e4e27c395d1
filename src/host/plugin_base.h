#pragma once

// IPluginBase: the interface every creatable class of the module answers.

#include "com/funknown.h"

namespace Corvalune {

extern const FUID IID_IPluginBase;  // {22888DDB-156E-45AE-8358-B34808190625}
class IPluginBase : public FUnknown {
 public:
  // [host thread, after creation] 3: the host's context, not kept unless a
  // class says so.
  virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
  // [host thread, before the last release] 4.
  virtual tresult PLUGIN_API terminate() = 0;

 protected:
  ~IPluginBase() = default;
};
template <>
struct InterfaceTraits<IPluginBase> : InterfaceOf<FUnknown, IID_IPluginBase> {};

}  // namespace Corvalune
