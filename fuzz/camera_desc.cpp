// A camera description record read into a fresh description and written back.
#include "fuzz_target.h"
#include "vyx/3d/camera.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CCameraDesc desc;
	desc.serial(s);
	CMemStream out;
	desc.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CCameraDesc desc;
	desc.Pos = CVector(1.f, 2.f, 3.f);
	desc.TargetPos = CVector(4.f, 5.f, 6.f);
	desc.Roll = 0.5f;
	desc.Fov = 1.2f;
	CMemStream plain;
	desc.serial(plain);
	seeds.add(plain);
}

const CFuzzTarget target("camera_desc", read, writeSeeds);

} // namespace
