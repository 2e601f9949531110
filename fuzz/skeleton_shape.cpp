// A ".skel" file read through the shape envelope, then written back.
#include <memory>

#include "fuzz_target.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/skeleton_shape.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	VX3D::registerSerial3d();
	CMemStream s(true);
	fillInput(s, data, size);
	VX3D::CShapeStream envelope;
	envelope.serial(s);
	// The unique_ptr owns the shape from here on, so it is freed on the early return and also if a
	// later call throws. It is null when the envelope gave no shape.
	std::unique_ptr<VX3D::IShape> shape(envelope.getShapePointer());
	if (!shape)
		return;
	// The envelope can hold any registered shape, so the bone LOD query is made for a skeleton
	// alone; other kinds go straight to the write.
	if (auto* skel = dynamic_cast<VX3D::CSkeletonShape*>(shape.get()))
		skel->getBoneLodLevel(7.f);
	CMemStream out;
	VX3D::CShapeStream(shape.get()).serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VX3D::registerSerial3d();
	// A root, two arms with LOD distances and a hand under the second arm.
	std::vector<VX3D::CBoneBase> bones(4);
	const char* names[] = {"root", "arm_l", "arm_r", "hand_r"};
	// Each entry is an index into the bones, with -1 for the root: hand_r has 2, which is arm_r.
	const sint32 fathers[] = {-1, 0, 0, 2};
	const float dists[] = {0.f, 5.f, 10.f, 0.f};
	for (size_t i = 0; i < bones.size(); ++i)
	{
		bones[i].BoneName = names[i];
		bones[i].FatherId = fathers[i];
		bones[i].BoneLodDistance = dists[i];
		bones[i].DefaultPosTrack.setDefaultValue(CVector(float(i), 0, 1));
	}
	bones[3].SkinScaleFactor = CVector(1, 2, 1);
	VX3D::CSkeletonShape full;
	full.build(bones);
	CMemStream s;
	VX3D::CShapeStream(&full).serial(s);
	seeds.add(s);

	VX3D::CSkeletonShape empty;
	empty.build({});
	CMemStream e;
	VX3D::CShapeStream(&empty).serial(e);
	seeds.add(e);
}

const CFuzzTarget target("skeleton_shape", read, writeSeeds);

} // namespace
