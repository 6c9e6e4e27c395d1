#include "qj412host/app/options.h"
