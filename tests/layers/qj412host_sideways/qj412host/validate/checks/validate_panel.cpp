// A validate check that reaches into its peer.
#include "qj412host/panel/panel.h"
#include "qj412host/play/session.h"
#include "qj412host/validate/validate.h"
