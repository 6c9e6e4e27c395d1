#pragma once

#include "platform/platform.h"
#include "sim_call_log.h"
