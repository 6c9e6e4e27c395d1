/*
 * Defines the root interface's identifier, constant-initialised so that static constructors
 * elsewhere can use it.
 */
#include "com/funknown.h"

namespace Corvalune {

constinit const FUID IID_FUnknown(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x46);

}  // namespace Corvalune
