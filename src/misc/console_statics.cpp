// Console variables of the engine that belong to no service of their own.
#include "vyx/misc/variable.h"

namespace VXMISC
{

// Read by nothing in the engine: a switch for console front ends.
CVariable<bool> StdDisplayerColor("vyx", "StdDisplayerColor", "Enable colors in std displayer", true, 0, true);

} // namespace VXMISC
