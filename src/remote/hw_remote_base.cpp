/*
 * Passes calls both ways between the host and a derived remote device, through the one shared
 * pointer `host`. Calls arriving from the host test that pointer and fall back to doing nothing or
 * answering false. Calls going out from the derived class use the forwarders in the second half,
 * which dereference it untested. connectHost must therefore come before any forwarder is used.
 */
#include "remote/hw_remote_base.h"

namespace Corvalune {

// Succeeds without touching `host`, since the framework object arrives later through connectHost.
tresult PLUGIN_API HWRemoteBase::initialize(FUnknown* /*context*/) { return kResultOk; }

tresult PLUGIN_API HWRemoteBase::terminate() { return kResultOk; }

// A second call replaces the earlier pointer, and a null one is stored too and still answers true,
// after which the forwarders must not be called.
bool PLUGIN_API HWRemoteBase::connectHost(IRemoteHost* framework) {
  host = framework;
  return true;
}

// Because the pointer is kept, later calls still reach the framework object, which must outlive
// them.
bool PLUGIN_API HWRemoteBase::disconnectHost() { return true; }

// The null test comes first, so the short circuit keeps a missing framework from being called.
bool PLUGIN_API HWRemoteBase::relayA() { return host != nullptr && host->answerA(); }

bool PLUGIN_API HWRemoteBase::relayB() { return host != nullptr && host->answerB(); }

void PLUGIN_API HWRemoteBase::activate() {
  if (host != nullptr) host->defaultActivate();
}

// Calls the framework itself and not the virtual dispatchInput below, so a derived override of
// that forwarder does not see this input.
void PLUGIN_API HWRemoteBase::controlInput(int32 control, int32 value) {
  if (host != nullptr) host->dispatchInput(control, value);
}

void PLUGIN_API HWRemoteBase::relayC(int32 value) {
  if (host != nullptr) host->defaultRelayC(value);
}

// The table is handed on as it came; neither it nor the control number is checked here.
void PLUGIN_API HWRemoteBase::controlFeedback(const ControlDescriptor* table, int32 control,
                                              int32 value) {
  if (host != nullptr) host->sendControlValue(table, control, value);
}

void PLUGIN_API HWRemoteBase::ignoreA(int32, int32, int32) {}

// Empty, as are its neighbours, so a derived class overrides just the notifications it needs.
void PLUGIN_API HWRemoteBase::pageActivated(const char*) {}

void PLUGIN_API HWRemoteBase::ignoreB(int32) {}

void PLUGIN_API HWRemoteBase::modeActivated(const char*) {}

void PLUGIN_API HWRemoteBase::idleTick() {}

// --- forwarders ---------------------------------------------------------------

bool HWRemoteBase::setFeature(int32 code, int32 value) { return host->setFeature(code, value); }
void HWRemoteBase::hostReserved4(int32 a) { host->reserved4(a); }
void HWRemoteBase::hostReserved5(int32 a) { host->reserved5(a); }
// The row count is passed on unchecked, so it must match the table's real length.
void HWRemoteBase::setDefaultCommands(const DefaultCommand* table, int32 rows) {
  host->setDefaultCommands(table, rows);
}
// The framework's page pointer is returned as it is, null included, with no reference added here.
IRemotePage* HWRemoteBase::createPage(const char* name) { return host->createPage(name); }
void HWRemoteBase::hostReserved11(int32 a) { host->reserved11(a); }
void HWRemoteBase::hostReserved13(int32 a) { host->reserved13(a); }
void HWRemoteBase::hostReserved14(int32 a, int32 b, int32 c, int32 d) {
  host->reserved14(a, b, c, d);
}
// Lets a derived class feed the framework an input of its own making, by the same framework call
// as controlInput.
void HWRemoteBase::dispatchInput(int32 control, int32 value) {
  host->dispatchInput(control, value);
}
void HWRemoteBase::hostReserved17(int32 a, int32 b, int32 c) { host->reserved17(a, b, c); }
// Reads `host` without a lock, so connectHost must have finished before a worker thread sends.
void HWRemoteBase::sendMessage(const uint8* message) { host->sendSysEx(message); }
void HWRemoteBase::selectPage(const char* name) { host->selectPage(name); }
void HWRemoteBase::selectMode(const char* name) { host->selectMode(name); }
void HWRemoteBase::hostReserved21() { host->reserved21(); }
void HWRemoteBase::declareControl(const ControlDescriptor* control) {
  host->declareControl(control);
}
void HWRemoteBase::hostReserved23(int32 a, int32 b) { host->reserved23(a, b); }
void HWRemoteBase::hostReserved24(int32 a) { host->reserved24(a); }
void HWRemoteBase::hostReserved25(int32 a) { host->reserved25(a); }
void HWRemoteBase::hostReserved26(int32 a, int32 b) { host->reserved26(a, b); }
void HWRemoteBase::hostReserved27(int32 a, int32 b, int32 c) { host->reserved27(a, b, c); }
void HWRemoteBase::hostReserved28(int32 a, int32 b, int32 c) { host->reserved28(a, b, c); }
void HWRemoteBase::hostReserved29(int32 a, int32 b, int32 c, int32 d, int32 e, int32 f) {
  host->reserved29(a, b, c, d, e, f);
}
void HWRemoteBase::hostReserved30(int32 a, int32 b, int32 c, int32 d, int32 e) {
  host->reserved30(a, b, c, d, e);
}
void HWRemoteBase::hostReserved31(int32 a, int32 b, int32 c, int32 d) {
  host->reserved31(a, b, c, d);
}
void HWRemoteBase::hostReserved32(int32 a, int32 b, int32 c, int32 d) {
  host->reserved32(a, b, c, d);
}
void HWRemoteBase::hostReserved33(int32 a, int32 b, int32 c) { host->reserved33(a, b, c); }
void HWRemoteBase::hostReserved34(int32 a, int32 b) { host->reserved34(a, b); }

}  // namespace Corvalune
