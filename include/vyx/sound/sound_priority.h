// The priority of a sound and of its sources: the lower the number, the higher the priority.
#ifndef VX_SOUND_SOUND_PRIORITY_H
#define VX_SOUND_SOUND_PRIORITY_H

#include "vyx/misc/types_vx.h"

namespace VXSOUND
{

enum TSoundPriority : VXMISC::uint32
{
	HighestPri = 0,
	HighPri = 1,
	MidPri = 2,
	LowPri = 3,
	NbSoundPriorities = 4,
};

} // namespace VXSOUND

#endif
