#include "qj412host/hosting/module_link.h"

#include "host/plugin_factory_interfaces.h"
#include "module/plugin_factory.h"
#include "platform/platform.h"
#include "simhost/core/sim_host.h"
