// Functor-driven particle schemes: the template's record (its base, a functor, the input choice
// and the clamping flag) read, written back and read again, then evaluated over a few particles.
// Until the value functors come, the functor is a small sampled table.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fuzz_target.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_attrib_maker_helper.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// Four samples read at floor(3x), held within the table.
struct CSampleFunc
{
	float Tab[4] = {0.f, 0.25f, 0.5f, 1.f};
	float operator()(float x) const
	{
		const float at = std::floor(3.f * x);
		return Tab[!(at > 0.f) ? 0 : std::min<int>(int(at), 3)];
	}
	void serial(IStream& f) { f.serial(Tab[0], Tab[1], Tab[2], Tab[3]); }
};

class CFuzzScheme : public CPSAttribMakerT<float, CSampleFunc>
{
public:
	CFuzzScheme() : CPSAttribMakerT<float, CSampleFunc>(1.f) {}
	std::string getClassName() override { return "CFuzzScheme"; }
	CPSAttribMakerBase* clone() const override { return new CFuzzScheme(*this); }
};

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CFuzzScheme scheme;
	scheme.serial(s);
	CMemStream out;
	scheme.serial(out);
	CMemStream back(true);
	back.fillFrom(out.buffer(), out.length());
	CFuzzScheme again;
	again.serial(back);
	if (!(again.getInput() == scheme.getInput()) || again.getClamping() != scheme.getClamping())
		throw EStream("particle scheme changed in a round trip");

	CParticleSystem ps;
	CMatrix sys;
	ps.setSysMat(&sys);
	auto* loc = new CPSLocated;
	ps.attach(loc);
	loc->resize(4);
	for (int k = 0; k < 3; ++k)
		loc->newElement(CVector(float(k), 1, 0), CVector(0, 0, 1));
	float values[12];
	scheme.make(loc, 0, values, sizeof(float), 3);
	scheme.make(loc, 1, values, sizeof(float), 2, false, 0x8000);
	scheme.make4(loc, 0, values, sizeof(float), 3);
	scheme.makeN(loc, 0, values, sizeof(float), 2, 3, 0x18000);
	scheme.get(loc, 2);
	ps.setSysMat(nullptr);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	const CPSInputSource inputs[] = {{CPSInputSource::InputDate, 0},
	                                 {CPSInputSource::InputUserParam, 3},
	                                 {CPSInputSource::InputSpeed, 0},
	                                 {CPSInputSource::InputClampedSquareLOD, 0}};
	for (const CPSInputSource& input : inputs)
	{
		CFuzzScheme scheme;
		scheme.setInput(input);
		scheme.setNbCycles(2.f);
		scheme.setClamping(input.Kind == CPSInputSource::InputSpeed);
		CMemStream s;
		scheme.serial(s);
		seeds.add(s);
	}
}

const CFuzzTarget target("ps_scheme", read, writeSeeds);

} // namespace
