#include <gtest/gtest.h>

#include "device/qj412_detect.h"
#include "simhost/objects/sim_device_setup.h"
#include "support/factory_objects.h"
#include "tests/support/published_host_root.h"
