#pragma once

#include "base/z.h"
#include "device/w.h"
#include "remote/y.h"
