/*
 * Supplies the small non-template parts of the attribute tables: building a plane basis from a
 * normal, and the checks that stop a bad table record by throwing.
 */
#include "vyx/3d/ps_attrib.h"

#include <cmath>

#include "vyx/3d/ps_plane_basis.h"
#include "vyx/3d/ps_util.h"

namespace VX3D
{

void CDummyCollision::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	// The values go into locals and are dropped; reading them only moves the stream past the
	// collision data to whatever follows.
	float dist = 0.f;
	CVector a, b;
	f.serial(dist, a, b);
}

CPlaneBasis::CPlaneBasis(const CVector& normal)
{
	VXMISC::CMatrix basis;
	CPSUtil::buildBasisFromVector(normal, basis);
	X = basis.getI();
	Y = basis.getJ();
}

namespace PSAttribDetail
{

void checkStoredSize(VXMISC::IStream& f, uint32 value, const char* what)
{
	if (value >= CPSAttrib<float>::SizeLimit)
		throw VXMISC::EInvalidDataStream(f, std::string("particle table ") + what + " of 65536 or more");
}

void checkStoredCount(VXMISC::IStream& f, uint32 count, uint32 elementBytes)
{
	f.checkAvailableSize(count * elementBytes);
}

void throwBadVersion(VXMISC::IStream& f, uint32 ver)
{
	// Version 0 is before the first table read, version 2 before the layout that followed it.
	throw VXMISC::EOlderStream(f, ver, ver < 1 ? 1 : 3);
}

} // namespace PSAttribDetail

} // namespace VX3D
