// The texture animation of one stage of a constrained mesh renderer, read, written back and read
// again, and its texture matrix built over a few dates.
#include <string>

#include "fuzz_target.h"
#include "vyx/3d/ps_mesh.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

using CAnim = CPSConstraintMesh::CStageTexAnim;

std::string bytesOf(CAnim& anim)
{
	CMemStream s;
	anim.serial(s);
	return std::string(reinterpret_cast<const char*>(s.buffer()), s.length());
}

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CAnim anim;
	anim.serial(s);
	const std::string written = bytesOf(anim);
	CMemStream back(true);
	back.fillFrom(reinterpret_cast<const uint8*>(written.data()), uint32(written.size()));
	CAnim again;
	again.serial(back);
	if (bytesOf(again) != written)
		throw EStream("stage texture animation changed in a round trip");
	CMatrix m;
	for (const float t : {0.f, 0.5f, 10.f})
		again.buildMatrix(t, m);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CAnim plain;
	CMemStream s;
	plain.serial(s);
	seeds.add(s);

	CAnim moving;
	moving.TranslationStart = CVector2f(0.25f, -0.5f);
	moving.TranslationSpeed = CVector2f(1.f, 2.f);
	moving.TranslationAccel = CVector2f(-0.1f, 0.f);
	moving.ScaleStart = CVector2f(2.f, 0.5f);
	moving.ScaleSpeed = CVector2f(0.f, 0.25f);
	moving.ScaleAccel = CVector2f(0.01f, 0.02f);
	moving.RotationSpeed = 3.f;
	moving.RotationAccel = -0.5f;
	CMemStream m;
	moving.serial(m);
	seeds.add(m);

	// Version 0 has no start translation.
	CMemStream old;
	old.serialVersion(0);
	float v[12] = {1, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0.5f, 0};
	for (float& f : v)
		old.serial(f);
	seeds.add(old);
}

const CFuzzTarget target("stage_tex_anim", read, writeSeeds);

} // namespace
