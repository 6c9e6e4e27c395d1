// QJ412_HWRemote's part in the host's pages and modes: the first activation
// and the first idle tick that bring up the start page and mode, the lamps
// and knob roles of each mode, and the timers that run on every idle tick.

#include <cstdio>
#include <cstring>
#include <string>

#include "device/device_protocol.h"
#include "host/object_model.h"
#include "hostaccess/host_request.h"
#include "hostaccess/host_root.h"
#include "remote/page_names.h"
#include "remote/qj412_hwremote.h"

namespace Corvalune {

namespace {

constexpr const char* kStudioModeFormat = "%s %d";
constexpr const char* kStudioModePrefix = "CR Studio";
constexpr int32 kStudioCount = 4;

// The host setting, in the device's own section, that names the page the
// device starts on.
constexpr const char* kDefaultBankKey = "defaultBank";

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The studio number of "CR Studio 1" to "CR Studio 4", or 0.
int32 studioOf(const char* mode) {
  char name[32];
  for (int32 studio = 1; studio <= kStudioCount; ++studio) {
    std::snprintf(name, sizeof name, kStudioModeFormat, kStudioModePrefix,
                  static_cast<int>(studio));
    if (same(mode, name)) return studio;
  }
  return 0;
}

bool isEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

void PLUGIN_API QJ412_HWRemote::activate() {
  if (firstActivation) {
    // The device hears from the host side at once, not only at the ready
    // thread's next period.
    if (readyThread_ != nullptr && host != nullptr) {
      uint8 ready[kHostReadyLength];
      buildHostReady(ready);
      sendMessage(ready);
    }
    IHostRoot* root = hostRoot.load();
    const char* label = deviceObject != nullptr ? deviceObject->getLabel() : nullptr;
    if (!isEmpty(label) && root != nullptr) {
      // Without a stored page the user-assignable page comes up: it is the
      // one page every host has.
      if (auto settings = requestRef<IHostSettings>(root, IID_IHostSettings);
          settings && isEmpty(settings->getSetting(label, kDefaultBankKey)))
        selectUserPage = true;
    }
    firstActivation = false;
  }
  HWRemoteBase::activate();
}

void PLUGIN_API QJ412_HWRemote::idleTick() {
  if (firstIdle && hostRoot.load() != nullptr) {
    if (host != nullptr) {
      if (selectUserPage) selectPage(kUserPage);
      selectMode(kNexusKnobMode);
    }
    firstIdle = false;
    return;
  }
  if (!nexusKnobMode) jog.momentumTick(transportPosition.get(), actions);
  if (jog.hasDeferredKeys()) jog.flushDeferredKeys(actions);
  if (stepKeys.active()) stepKeys.tick(actions);
  // The EQ keys' windows and, outside EQ mode, the blinking lamp.
  knobAssignment.tick(actions);
}

void PLUGIN_API QJ412_HWRemote::pageActivated(const char* page) {
  if (page == nullptr || host == nullptr) return;
  // The host may report the mode change from inside selectMode, which
  // replaces currentMode while the host still reads its argument: it gets a
  // copy.
  const std::string mode = currentMode.text();
  // A page that comes up before the host has reported any mode keeps the
  // host's mode: there is no mode of ours to bring back, and "" is none.
  const auto restoreMode = [&] {
    if (!mode.empty()) selectMode(mode.c_str());
  };
  if (same(page, kStudioPage)) {
    // The function keys show the studio now: a host that reports a mode
    // only when it changes does not report the studio mode selected again
    // below, and the keys were dark on the other pages.
    setFunctionLamps(controlRoom ? studioIndex : 0);
    char studioMode[32];
    std::snprintf(studioMode, sizeof studioMode, kStudioModeFormat, kStudioModePrefix,
                  static_cast<int>(studioIndex));
    selectMode(studioMode);
    restoreMode();
  } else if (same(page, kMonitorPage)) {
    restoreMode();
  } else if (same(page, kUserPage)) {
    // The function keys are user functions here, not studio selectors.
    setFunctionLamps(0);
    restoreMode();
  }
}

void PLUGIN_API QJ412_HWRemote::modeActivated(const char* mode) {
  if (mode == nullptr) return;
  if (same(mode, kDefaultMode)) {
    currentMode.assign(mode);
  } else if (same(mode, kJogMode)) {
    sendToDevice(kJog, kLampOn);
    sendToDevice(kLock, kLampOff);
    jog.reset(JogController::WheelMode::kJog);
    nexusKnobMode = false;
    currentMode.assign(mode);
  } else if (same(mode, kNexusKnobMode)) {
    sendToDevice(kJog, kLampOff);
    jog.reset(JogController::WheelMode::kNexusKnob);
    nexusKnobMode = true;
    currentMode.assign(mode);
  } else if (same(mode, kRestlessMode)) {
    sendToDevice(kJog, kLampOn);
    sendToDevice(kLock, kLampOn);
    jog.reset(JogController::WheelMode::kRestless);
    nexusKnobMode = false;
    currentMode.assign(mode);
  } else if (const int32 studio = studioOf(mode); studio != 0) {
    // A studio mode is chosen on top of the knob's mode, which stays.
    studioIndex = static_cast<uint8>(studio);
    setFunctionLamps(controlRoom ? studio : 0);
  }
}

}  // namespace Corvalune
