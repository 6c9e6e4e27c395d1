// A remote source that reaches into its peer.
#include <cstdint>

#include "com/types.h"
#include "service/modes.h"
