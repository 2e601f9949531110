// A particle renderer read alone, as the editor's clipboard holds it: one polymorphic record that
// must be a particle, bound to no located. What reads is written back and read again.
#include <memory>

#include "fuzz_target.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_face.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_tail_dot.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void setUp()
{
	static const bool done = [] {
		registerSerial3d();
		return true;
	}();
	(void)done;
}

std::unique_ptr<CPSParticle> readParticle(IStream& s)
{
	IStreamable* object = nullptr;
	bool created = false;
	try
	{
		if (!s.serialIStreamable(object, created, &IStream::isStreamableOf<CPSParticle>))
			throw EStream(s, "the record is not a particle");
	}
	catch (...)
	{
		if (created)
			delete object;
		throw;
	}
	std::unique_ptr<CPSParticle> particle(dynamic_cast<CPSParticle*>(object));
	if (!particle)
		throw EStream(s, "no particle");
	if (particle->getOwner())
		throw EStream(s, "a particle read alone has no located");
	return particle;
}

void read(const uint8_t* data, size_t size)
{
	setUp();
	CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<CPSParticle> particle = readParticle(s);
	CMemStream out;
	IStreamable* p = particle.get();
	out.serialIStreamable(p);
	CMemStream back(true);
	back.fillFrom(out.buffer(), out.length());
	std::unique_ptr<CPSParticle> again = readParticle(back);
	if (again->getClassName() != particle->getClassName())
		throw EStream("particle changed in a round trip");
}

void addSeed(CFuzzSeeds& seeds, CPSParticle* particle)
{
	std::unique_ptr<CPSParticle> owned(particle);
	CMemStream s;
	IStreamable* p = particle;
	s.serialIStreamable(p);
	seeds.add(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	setUp();
	auto* dot = new CPSDot;
	dot->setColor(CRGBA(1, 2, 3, 4));
	addSeed(seeds, dot);

	auto* lookAt = new CPSFaceLookAt(new CTextureFile("fuzz.tga"));
	lookAt->enableMultiTexture();
	lookAt->setTexture2(new CTextureFile("fuzz_bump.tga"));
	lookAt->setMotionBlurCoeff(0.5f);
	lookAt->setIndependantSizes(true);
	addSeed(seeds, lookAt);

	auto* face = new CPSFace;
	ITexture* frames[2] = {new CTextureFile("f0.tga"), new CTextureFile("f1.tga")};
	auto* group = new CTextureGrouped;
	group->setTextures(frames, 2, false);
	face->setTextureGroup(group);
	face->hintRotateTheSame(3, 0.5f, 2.f);
	addSeed(seeds, face);

	auto* fan = new CPSFanLight(9);
	fan->setPhaseSmoothness(4);
	addSeed(seeds, fan);
	addSeed(seeds, new CPSShockWave(12, 0.3f, new CTextureFile("wave.tga")));
	addSeed(seeds, new CPSMesh("fuzz_mesh.shape"));

	auto* constraint = new CPSConstraintMesh;
	const std::string shapes[2] = {"dir/fuzz_a.shape", "fuzz_b.shape"};
	constraint->setShapeList(shapes, 2);
	constraint->setTexAnimType(CPSConstraintMesh::GlobalAnim);
	addSeed(seeds, constraint);

	auto* tail = new CPSTailDot;
	tail->setColorFading(true);
	addSeed(seeds, tail);
	auto* ribbon = new CPSRibbon;
	ribbon->setShape(CPSRibbon::SimpleBrace, 4, true);
	addSeed(seeds, ribbon);
	auto* ribbonLookAt = new CPSRibbonLookAt;
	ribbonLookAt->setTailNbSeg(3);
	addSeed(seeds, ribbonLookAt);
}

const CFuzzTarget target("ps_particle", read, writeSeeds);

} // namespace
