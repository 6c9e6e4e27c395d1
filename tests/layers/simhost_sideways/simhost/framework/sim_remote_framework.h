#pragma once

#include "host/remote_framework.h"
#include "simhost/core/sim_object.h"
#include "simhost/model/sim_project.h"
