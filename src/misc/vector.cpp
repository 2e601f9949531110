#include "vyx/misc/vector.h"

#include <cstdio>

#include "vyx/misc/stream.h"

namespace VXMISC
{

const CVector CVector::Zero(0.f, 0.f, 0.f);
const CVector CVector::AxisI(1.f, 0.f, 0.f);
const CVector CVector::AxisJ(0.f, 1.f, 0.f);
const CVector CVector::AxisK(0.f, 0.f, 1.f);

void CVector::serial(IStream& f)
{
	f.serial(x);
	f.serial(y);
	f.serial(z);
}

std::string CVector::toString(const CVector& v)
{
	// "%f" each, blank separated; the process locale is never changed, so the point is '.'.
	char buf[3 * 64];
	std::snprintf(buf, sizeof(buf), "%f %f %f", double(v.x), double(v.y), double(v.z));
	return buf;
}

} // namespace VXMISC
