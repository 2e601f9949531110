#include "vyx/3d/ps_attrib_maker_helper.h"

namespace VX3D
{
namespace PSSchemeDetail
{

namespace
{
// Levels of scheme records being read on this thread.
thread_local uint32 NestedReads = 0;
} // namespace

CNestedRead::CNestedRead(VXMISC::IStream& f)
{
	if (!f.isReading())
		return;
	if (NestedReads >= MaxNestedSchemes)
		throw VXMISC::EInvalidDataStream(f, "particle scheme tree nested too deep");
	++NestedReads;
	_Counted = true;
}

CNestedRead::~CNestedRead()
{
	if (_Counted)
		--NestedReads;
}

} // namespace PSSchemeDetail
} // namespace VX3D
