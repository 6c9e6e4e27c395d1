#pragma once

// Every identifier the module uses, its own and the host's, as constant data.

#include "module/fuid.h"

namespace Corvalune {

// Interfaces.
extern const FUID IID_FUnknown;  // {00000000-0000-0000-C000-000000000046}
extern const FUID IID_IPluginBase;  // {22888DDB-156E-45AE-8358-B34808190625}
extern const FUID IID_IPluginFactory;  // {7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F}
extern const FUID IID_IPluginFactory2;  // {0007B650-F24B-4C0B-A464-EDB9F00B2ABB}
extern const FUID IID_IPluginFactory3;  // {4555A2AB-C123-4E57-9B12-291036878931}
extern const FUID IID_IHWRemote;  // {83850D7B-C120-11D8-A143-000A959B31C6}
extern const FUID IID_IDetector;  // {CD115F16-AD82-43A5-A355-A7CBAFBD5D0C}
extern const FUID IID_IIdleHandler;  // {D70BBB58-C805-45B8-AB82-64180B673A84}
extern const FUID IID_IProjectNotification;  // {5AE699CB-E3AD-4420-8BE8-7FCCBE62423C}
extern const FUID IID_IDependent;  // {F52B7AAE-DE72-416D-8AF1-8ACE9DD7BD5E}
extern const FUID IID_IControlRoomPage;  // {2D9172FF-80C2-4C59-BF23-CB6F67415538}
extern const FUID IID_IRemoteDeviceList;  // {A2370BD2-DF0D-4030-90A6-5AA57A3F3172}
extern const FUID IID_IPortList;  // {B6C29A8E-5476-493E-A8E9-9F1CB51AB756}
extern const FUID IID_IRemoteDevicePorts;  // {52F474D9-A728-4CA5-A9CC-0C307B17127A}
extern const FUID IID_IHostRoot;  // {EEC89683-80DB-4336-9177-273E138A763B}
extern const FUID IID_IHostProductInfo;  // {CC0B7716-362B-4EE5-89EE-5F415458463F}
extern const FUID IID_IHostEnvironment;  // {97E507DA-E559-4EEA-A5AC-4042E458F2B4}
extern const FUID IID_IProjectManager;  // {655D8A47-0AA3-478F-82BB-AA6866D7EC17}
extern const FUID IID_IIdleManager;  // {759BEAA7-5117-4612-AC73-6F59458878A3}
extern const FUID IID_IHostAppState;  // {1BC82887-0EE8-4A33-8981-D81E7B58EC93}
extern const FUID IID_IObjectDirectory;  // {7F60CB8A-B778-4BB5-9465-FBB7F9CCC827}
extern const FUID IID_IDependencyRegistry;  // {F5246D56-8654-4D60-B026-AFB57B697B37}
extern const FUID IID_IHostObject;  // {967572B2-3AA2-43EB-A4EC-ACCCA81F8205}
extern const FUID IID_IHostValue;  // {7996D80C-0C44-4221-BD9E-A6D879F33A3E}
extern const FUID IID_IHostParameter;  // {5220E2C6-4521-450E-AF23-81AF28BD2208}
extern const FUID IID_IHostSettings;  // {14960B00-A154-11D5-BECC-00A0C9A636BC}
extern const FUID IID_IKeyCommands;  // {762F3F61-11D1-4115-92F9-7AC6F239460F}

// The module's classes.
extern const FUID CLSID_QJ412_HKI;  // {7C9A9063-D8C8-4BC1-A929-E21DFAA7AA71}
extern const FUID CLSID_QJ412_HWRemote;  // {9DEC503C-752C-4821-8863-12003146CCFA}
extern const FUID CLSID_QJ412_Detect;  // {A38D465C-D39F-42D1-8906-77B0E1C945B2}

}  // namespace Corvalune
