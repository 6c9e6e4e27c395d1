#pragma once

// The host's object model. Answers of requestInterface, getMember and
// getParameterByTag are counted references that the receiver releases or hands
// over; answers of findObject, objectAt and getChild are borrowed and never
// released. Any answer may be null.

#include "com/funknown.h"

namespace Corvalune {

class IIdleHandler;
class IProjectNotification;
class IDependent;

extern const FUID IID_IHostRoot;  // {EEC89683-80DB-4336-9177-273E138A763B}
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

extern const FUID IID_IHostProductInfo;  // {CC0B7716-362B-4EE5-89EE-5F415458463F}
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

extern const FUID IID_IHostEnvironment;  // {97E507DA-E559-4EEA-A5AC-4042E458F2B4}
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

extern const FUID IID_IProjectManager;  // {655D8A47-0AA3-478F-82BB-AA6866D7EC17}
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

extern const FUID IID_IIdleManager;  // {759BEAA7-5117-4612-AC73-6F59458878A3}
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

extern const FUID IID_IHostAppState;  // {1BC82887-0EE8-4A33-8981-D81E7B58EC93}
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

extern const FUID IID_IHostObject;  // {967572B2-3AA2-43EB-A4EC-ACCCA81F8205}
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

extern const FUID IID_IObjectDirectory;  // {7F60CB8A-B778-4BB5-9465-FBB7F9CCC827}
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

extern const FUID IID_IDependencyRegistry;  // {F5246D56-8654-4D60-B026-AFB57B697B37}
// Of the root: change notifications for host objects.
class IDependencyRegistry : public FUnknown {
 public:
  // [host thread] 3: kResultOk when registered. 4.
  virtual tresult PLUGIN_API addDependent(FUnknown* object, IDependent* dependent) = 0;
  virtual tresult PLUGIN_API removeDependent(FUnknown* object, IDependent* dependent) = 0;

 protected:
  ~IDependencyRegistry() = default;
};

extern const FUID IID_IHostValue;  // {7996D80C-0C44-4221-BD9E-A6D879F33A3E}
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

extern const FUID IID_IHostParameter;  // {5220E2C6-4521-450E-AF23-81AF28BD2208}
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

extern const FUID IID_IHostSettings;  // {14960B00-A154-11D5-BECC-00A0C9A636BC}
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

extern const FUID IID_IKeyCommands;  // {762F3F61-11D1-4115-92F9-7AC6F239460F}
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
