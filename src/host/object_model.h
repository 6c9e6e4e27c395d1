#pragma once

// The host's object model. Answers of requestInterface, getMember and
// getParameterByTag are counted references that the receiver releases or hands
// over; answers of findObject, objectAt and getChild are borrowed and never
// released. Any answer may be null.

#include "module/funknown.h"

namespace Corvalune {

class IIdleHandler;
class IProjectNotification;
class IDependent;

// Asked of the service's context; every manager marked "of the root" is asked
// of it.
class IHostRoot : public FUnknown {
 public:
  // [host thread, worker threads for the clock] 3: a counted interface in
  // `obj`, or null when the host does not offer it.
  virtual void PLUGIN_API requestInterface(const TUID iid, void** obj) = 0;

 protected:
  ~IHostRoot() = default;
};

// Asked of the service's context.
class IHostProductInfo : public FUnknown {
 public:
  // [host thread, in initialize] 3 to 5: texts or null.
  virtual const char* PLUGIN_API getProductName() = 0;
  virtual const char* PLUGIN_API getVersionString() = 0;
  virtual const char* PLUGIN_API getBuildString() = 0;

 protected:
  ~IHostProductInfo() = default;
};

// Asked of the factory's context.
class IHostEnvironment : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  virtual void PLUGIN_API reserved5() = 0;
  virtual void PLUGIN_API reserved6() = 0;
  // [host thread, in attachHostContext] 7: asked for and not used.
  virtual int32 PLUGIN_API environmentValue() = 0;

 protected:
  ~IHostEnvironment() = default;
};

// Of the root.
class IProjectManager : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  // [host thread] 5: the active project's handle, 0 for none.
  virtual int32 PLUGIN_API activeProject() = 0;
  // [host thread] 6, 7.
  virtual void PLUGIN_API addProjectNotification(IProjectNotification* notification) = 0;
  virtual void PLUGIN_API removeProjectNotification(IProjectNotification* notification) = 0;

 protected:
  ~IProjectManager() = default;
};

// Of the root.
class IIdleManager : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  // [host thread] 4, 5.
  virtual void PLUGIN_API addIdleHandler(IIdleHandler* handler) = 0;
  virtual void PLUGIN_API removeIdleHandler(IIdleHandler* handler) = 0;
  virtual void PLUGIN_API reserved6() = 0;
  virtual void PLUGIN_API reserved7() = 0;
  virtual void PLUGIN_API reserved8() = 0;
  virtual void PLUGIN_API reserved9() = 0;
  virtual void PLUGIN_API reserved10() = 0;
  virtual void PLUGIN_API reserved11() = 0;
  virtual void PLUGIN_API reserved12() = 0;
  virtual void PLUGIN_API reserved13() = 0;
  // [any thread] 14: the host's clock in milliseconds.
  virtual int32 PLUGIN_API getTime() = 0;

 protected:
  ~IIdleManager() = default;
};

// Of the root.
class IHostAppState : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  virtual void PLUGIN_API reserved5() = 0;
  virtual void PLUGIN_API reserved6() = 0;
  virtual void PLUGIN_API reserved7() = 0;
  virtual void PLUGIN_API reserved8() = 0;
  virtual void PLUGIN_API reserved9() = 0;
  virtual void PLUGIN_API reserved10() = 0;
  virtual void PLUGIN_API reserved11() = 0;
  virtual void PLUGIN_API reserved12() = 0;
  virtual void PLUGIN_API reserved13() = 0;
  virtual void PLUGIN_API reserved14() = 0;
  // [host thread, in terminate] 15.
  virtual bool PLUGIN_API terminationAllowed() = 0;

 protected:
  ~IHostAppState() = default;
};

class IHostValue;

// An object of the host's project tree.
class IHostObject : public FUnknown {
 public:
  // [host thread] 3, 4: texts or null.
  virtual const char* PLUGIN_API getName() = 0;
  virtual const char* PLUGIN_API getLabel() = 0;
  virtual void PLUGIN_API reserved5() = 0;
  virtual void PLUGIN_API reserved6() = 0;
  virtual void PLUGIN_API reserved7() = 0;
  // [host thread] 8, 9: counted, or null.
  virtual IHostValue* PLUGIN_API getMember(const char* name) = 0;
  virtual IHostValue* PLUGIN_API getParameterByTag(int32 tag) = 0;
  // [host thread] 10, 11: children are borrowed.
  virtual int32 PLUGIN_API countChildren() = 0;
  virtual IHostObject* PLUGIN_API getChild(int32 index) = 0;

 protected:
  ~IHostObject() = default;
};

// Of the root: the top-level objects.
class IObjectDirectory : public FUnknown {
 public:
  // [host thread] 3, 4, 6: objects are borrowed.
  virtual int32 PLUGIN_API countObjects() = 0;
  virtual IHostObject* PLUGIN_API objectAt(int32 index) = 0;
  virtual void PLUGIN_API reserved5() = 0;
  virtual IHostObject* PLUGIN_API findObject(const char* name, int32 reserved) = 0;

 protected:
  ~IObjectDirectory() = default;
};

// Of the root: change notifications for host objects.
class IDependencyRegistry : public FUnknown {
 public:
  // [host thread] 3: kResultOk when registered. 4.
  virtual tresult PLUGIN_API addDependent(FUnknown* object, IDependent* dependent) = 0;
  virtual tresult PLUGIN_API removeDependent(FUnknown* object, IDependent* dependent) = 0;

 protected:
  ~IDependencyRegistry() = default;
};

// A value of a host object; also asked of update's object.
class IHostValue : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  // [host thread] 5.
  virtual int32 PLUGIN_API getInt() = 0;
  virtual void PLUGIN_API reserved6() = 0;

 protected:
  ~IHostValue() = default;
};

// Asked of a value: a parameter with range, default and display text.
class IHostParameter : public IHostValue {
 public:
  // [host thread] 7, 8, 10 (step count 0: continuous).
  virtual int32 PLUGIN_API getMinInt() = 0;
  virtual int32 PLUGIN_API getMaxInt() = 0;
  virtual void PLUGIN_API reserved9() = 0;
  virtual int32 PLUGIN_API getStepCount() = 0;
  virtual void PLUGIN_API reserved11() = 0;
  virtual void PLUGIN_API reserved12() = 0;
  virtual void PLUGIN_API reserved13() = 0;
  virtual void PLUGIN_API reserved14() = 0;
  // [host thread] 15, 16: automation touch (1 open, 0 closed).
  virtual void PLUGIN_API setEditing(int32 editing) = 0;
  virtual bool PLUGIN_API isEditing() = 0;
  // [host thread] 17: fills up to *size bytes (256); the host may fill them
  // all without a terminator.
  virtual void PLUGIN_API getDisplayText(char* buffer, int32* size) = 0;
  // [host thread] 18, 19.
  virtual void PLUGIN_API setDisplayText(const char* text, int32 notify) = 0;
  virtual void PLUGIN_API setInt(int32 value, int32 notify) = 0;
  virtual void PLUGIN_API reserved20() = 0;
  virtual void PLUGIN_API reserved21() = 0;
  // [host thread] 22 to 25.
  virtual double PLUGIN_API getValue() = 0;
  virtual void PLUGIN_API setValue(float value, int32 notify) = 0;
  virtual double PLUGIN_API getMin() = 0;
  virtual double PLUGIN_API getMax() = 0;
  virtual void PLUGIN_API reserved26() = 0;
  virtual void PLUGIN_API reserved27() = 0;
  // [host thread] 28, 29.
  virtual double PLUGIN_API getNormalized() = 0;
  virtual void PLUGIN_API setNormalized(float value, int32 notify) = 0;
  virtual void PLUGIN_API reserved30() = 0;
  virtual void PLUGIN_API reserved31() = 0;
  virtual void PLUGIN_API reserved32() = 0;
  // [host thread] 33: false when the parameter has no default.
  virtual bool PLUGIN_API getDefault(double* value) = 0;

 protected:
  ~IHostParameter() = default;
};

// Of the root.
class IHostSettings : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  virtual void PLUGIN_API reserved5() = 0;
  virtual void PLUGIN_API reserved6() = 0;
  virtual void PLUGIN_API reserved7() = 0;
  // [host thread] 8: text or null.
  virtual const char* PLUGIN_API getSetting(const char* section, const char* key) = 0;

 protected:
  ~IHostSettings() = default;
};

// Of the root.
class IKeyCommands : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  virtual void PLUGIN_API reserved5() = 0;
  virtual void PLUGIN_API reserved6() = 0;
  // [host thread] 7.
  virtual void PLUGIN_API runCommand(const char* category, const char* name) = 0;

 protected:
  ~IKeyCommands() = default;
};

}  // namespace Corvalune
