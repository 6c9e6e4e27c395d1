#pragma once

#include "module/plugin_factory.h"
