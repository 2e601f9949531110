#include "vyx/3d/ps_attrib.h"

#include <cmath>

#include "vyx/3d/ps_plane_basis.h"

namespace VX3D
{

void CDummyCollision::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	float dist = 0.f;
	CVector a, b;
	f.serial(dist, a, b);
}

CPlaneBasis::CPlaneBasis(const CVector& normal)
{
	// K is the normal; the helper axis is the first of I, J, K not almost parallel to it.
	CVector k = normal;
	if (k.norm() > 0.f)
		k.normalize();
	const CVector axes[3] = {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
	CVector a = axes[2];
	for (const CVector& axis : axes)
		if (1.f - std::fabs(k * axis) > 0.001f)
		{
			a = axis;
			break;
		}
	CVector i = k ^ a;
	i = i - (i * k) * k;
	if (i.norm() > 0.f)
		i.normalize();
	X = i;
	Y = k ^ i;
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

void throwBadVersion(VXMISC::IStream& f)
{
	throw VXMISC::EOlderStream(f);
}

} // namespace PSAttribDetail

} // namespace VX3D
