// The .scale file: the bone and skin scales of a skeleton's bones, by bone name, as real factors.
#ifndef VX_MI_SKEL_SCALE_FILE_H
#define VX_MI_SKEL_SCALE_FILE_H

#include <string>
#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"

namespace VXMI
{

struct CBoneScaleEntry
{
	std::string Name;
	VXMISC::CVector Scale = VXMISC::CVector(1, 1, 1);
	VXMISC::CVector SkinScale = VXMISC::CVector(1, 1, 1);

	// Version 0: the name, the scale, the skin scale.
	void serial(VXMISC::IStream& f);
	bool operator==(const CBoneScaleEntry& other) const
	{
		return Name == other.Name && Scale == other.Scale && SkinScale == other.SkinScale;
	}
};

// Version 0, then the entries as a counted list (a count beyond what remains is refused).
void serialSkelScaleFile(VXMISC::IStream& f, std::vector<CBoneScaleEntry>& entries);

} // namespace VXMI

#endif
