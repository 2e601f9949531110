// A particle renderer read alone, as the editor's clipboard holds it: one polymorphic record that
// must be a particle, bound to no located. What reads is written back and read again. The seeds
// hold the value records of the renderers (colour, size, angle, plane basis, texture index) both
// as constants and as schemes, and materials with and without a z bias. The quads (CPSFace,
// CPSFaceLookAt) read their CPSQuad and CPSMaterial parts through the same records.
#include "fuzz_ps_alone.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_face.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_plane_basis_maker.h"
#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_tail_dot.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

bool same(CPSParticle& first, CPSParticle& again)
{
	return again.getClassName() == first.getClassName();
}

void read(const uint8_t* data, size_t size)
{
	readAloneTwice<CPSParticle>(data, size, same);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	registerParticleClasses();
	auto* dot = new CPSDot;
	dot->setColor(CRGBA(1, 2, 3, 4));
	addAloneSeed(seeds, dot);
	auto* schemedDot = new CPSDot;
	schemedDot->setColorScheme(new CPSColorBlender(CRGBA(1, 2, 3, 4), CRGBA(5, 6, 7, 8)));
	schemedDot->setZBias(0.25f);
	addAloneSeed(seeds, schemedDot);

	auto* lookAt = new CPSFaceLookAt(new CTextureFile("fuzz.tga"));
	lookAt->enableMultiTexture();
	lookAt->setTexture2(new CTextureFile("fuzz_bump.tga"));
	lookAt->setMotionBlurCoeff(0.5f);
	lookAt->setIndependantSizes(true);
	addAloneSeed(seeds, lookAt);

	auto* face = new CPSFace;
	ITexture* frames[2] = {new CTextureFile("f0.tga"), new CTextureFile("f1.tga")};
	auto* group = new CTextureGrouped;
	group->setTextures(frames, 2, false);
	face->setTextureGroup(group);
	face->hintRotateTheSame(3, 0.5f, 2.f);
	addAloneSeed(seeds, face);

	auto* schemedLookAt = new CPSFaceLookAt(new CTextureFile("fuzz.tga"));
	schemedLookAt->setSizeScheme(new CPSFloatBlender(0.5f, 2.f));
	schemedLookAt->setAngle2DScheme(new CPSFloatBlender(0.f, 3.f));
	schemedLookAt->setColorScheme(new CPSColorBlender);
	schemedLookAt->setZBias(-1.f);
	addAloneSeed(seeds, schemedLookAt);

	auto* schemedFace = new CPSFace;
	ITexture* schemedFrames[2] = {new CTextureFile("f0.tga"), new CTextureFile("f1.tga")};
	auto* schemedGroup = new CTextureGrouped;
	schemedGroup->setTextures(schemedFrames, 2, false);
	schemedFace->setTextureGroup(schemedGroup);
	schemedFace->setTextureIndexScheme(new CPSIntBlender(0, 1));
	schemedFace->setPlaneBasisScheme(new CPSPlaneBasisBlender);
	schemedFace->setSizeScheme(new CPSFloatBlender);
	addAloneSeed(seeds, schemedFace);

	auto* fan = new CPSFanLight(9);
	fan->setPhaseSmoothness(4);
	addAloneSeed(seeds, fan);
	addAloneSeed(seeds, new CPSShockWave(12, 0.3f, new CTextureFile("wave.tga")));
	addAloneSeed(seeds, new CPSMesh("fuzz_mesh.shape"));

	auto* constraint = new CPSConstraintMesh;
	const std::string shapes[2] = {"dir/fuzz_a.shape", "fuzz_b.shape"};
	constraint->setShapeList(shapes, 2);
	constraint->setTexAnimType(CPSConstraintMesh::GlobalAnim);
	addAloneSeed(seeds, constraint);

	auto* tail = new CPSTailDot;
	tail->setColorFading(true);
	addAloneSeed(seeds, tail);
	auto* ribbon = new CPSRibbon;
	ribbon->setShape(CPSRibbon::SimpleBrace, 4, true);
	addAloneSeed(seeds, ribbon);
	auto* ribbonLookAt = new CPSRibbonLookAt;
	ribbonLookAt->setTailNbSeg(3);
	addAloneSeed(seeds, ribbonLookAt);
}

const CFuzzTarget target("ps_particle", read, writeSeeds);

} // namespace
