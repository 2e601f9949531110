/*
 * Reads or writes the scale list through one serial path, so the field order is the file format.
 */
#include "skel_scale_file.h"

namespace VXMI
{

void CBoneScaleEntry::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	f.serial(Name);
	f.serial(Scale);
	f.serial(SkinScale);
}

void serialSkelScaleFile(VXMISC::IStream& f, std::vector<CBoneScaleEntry>& entries)
{
	f.serialVersion(0);
	f.serialCont(entries);
}

} // namespace VXMI
