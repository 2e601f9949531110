#include "vyx/3d/vegetable_shape.h"

#include <algorithm>

#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

void CVegetableShape::build(const CVegetableShapeBuild& vbuild)
{
	Lighted = vbuild.Lighted;
	PrecomputedLighting = vbuild.PrecomputedLighting;
	DoubleSided = vbuild.DoubleSided;
	AlphaBlend = vbuild.AlphaBlend;
	ForceBestSidedLighting = vbuild.ForceBestSidedLighting;
	BendFactor = vbuild.BendFactor;
	vxassert(vbuild.BendCenter >= 0 && vbuild.BendCenter < CVegetableShapeBuild::BendCenterModeCount);
	BendCenter = std::clamp(vbuild.BendCenter, sint32(0), sint32(CVegetableShapeBuild::BendCenterModeCount - 1));
	VB = vbuild.VB;
	TriangleIndices = vbuild.PB;
}

void CVegetableShape::serial(IStream& f)
{
	f.serialCheckValue(uint32(0x45474556)); // "VEGE"
	f.serialVersion(0);
	f.serial(Lighted);
	f.serial(PrecomputedLighting);
	f.serial(DoubleSided);
	f.serial(AlphaBlend);
	f.serial(ForceBestSidedLighting);
	f.serial(BendFactor);
	f.serial(BendCenter);
	if (f.isReading() && (BendCenter < 0 || BendCenter >= CVegetableShapeBuild::BendCenterModeCount))
		throw EStream(f, "CVegetableShape: bad bend centre mode");
	VB.serial(f);
	TriangleIndices.serial(f);
}

} // namespace VX3D
