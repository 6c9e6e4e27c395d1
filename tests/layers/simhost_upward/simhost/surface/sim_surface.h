#pragma once

#include "simhost/framework/sim_remote_framework.h"
#include "simhost/model/sim_project.h"
