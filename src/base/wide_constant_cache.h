#pragma once

// Wide (16-bit) copies of narrow constant texts, looked up by the text's
// address and kept until unload.

#include "com/types.h"

namespace Corvalune {

// The cached wide copy of the narrow constant text; null when memory cannot
// be had.
const char16* wideConstant(const char* text);
// The module-wide empty wide text: the cache's copy of the empty narrow text,
// fetched at load.
const char16* emptyWideText();
// The module-wide empty narrow text whose wide copy emptyWideText is.
extern const char kEmptyText[];

}  // namespace Corvalune
