#pragma once

#include "com/types.h"
