// A fuzz target whose second header is not beside it.
#include <cstdint>

#include "fuzz_seeds.h"
#include "fuzz_session.h"
