// workstation/ ranks below sweep/ though this tree has no workstation/.
#include "simhost/workstation/sim_workstation.h"
