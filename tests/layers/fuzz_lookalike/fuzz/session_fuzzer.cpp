// A fuzz target that takes a test helper for the module layer.
#include "fuzz/fuzz_session.h"
#include "module/contract_helpers.h"
#include "module/plugin_factory.h"
