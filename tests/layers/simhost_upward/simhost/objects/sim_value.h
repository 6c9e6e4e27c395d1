#pragma once

#include "com/types.h"
#include "host/object_model.h"
#include "simhost/core/sim_object.h"
#include "simhost/surface/sim_surface.h"
