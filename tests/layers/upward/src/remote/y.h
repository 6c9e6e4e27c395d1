#pragma once

#include "device/x.h"
