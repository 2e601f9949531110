/*
 * Defines the constant vectors and a vector's two conversions: a stream transfer whose order x, y,
 * z fixes the stored layout, and a text of three numbers with single spaces between them.
 */
#include "vyx/misc/vector.h"

#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

constinit const CVector CVector::Zero(0.f, 0.f, 0.f);
constinit const CVector CVector::AxisI(1.f, 0.f, 0.f);
constinit const CVector CVector::AxisJ(0.f, 1.f, 0.f);
constinit const CVector CVector::AxisK(0.f, 0.f, 1.f);

void CVector::serial(IStream& f)
{
	f.serial(x);
	f.serial(y);
	f.serial(z);
}

std::string CVector::toString(const CVector& v)
{
	return VXMISC::toString(v.x) + " " + VXMISC::toString(v.y) + " " + VXMISC::toString(v.z);
}

} // namespace VXMISC
