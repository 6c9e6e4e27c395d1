#pragma once

#include "com/types.h"
#include "host/object_model.h"
#include "platform/platform.h"
#include "service/parameter_controller.h"
#include "simhost/core/sim_object.h"
