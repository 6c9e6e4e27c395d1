#pragma once

#include "simhost/objects/sim_value.h"
