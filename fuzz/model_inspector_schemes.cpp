// The scheme bank file (.scb) of the value editors.
#include "fuzz_target.h"
#include "scheme_manager.h"
#include "vyx/3d/ps_attrib_maker.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// A float scheme of one value, registered for the seeds and the reads.
class CFuzzFloatScheme : public VX3D::CPSAttribMaker<float>
{
public:
	VXMISC_DECLARE_CLASS(CFuzzFloatScheme)
	float Value = 0.f;
	// The base part comes first, then Value; one body serves both directions, so reading and
	// writing keep the same order.
	void serial(IStream& f) override
	{
		CPSAttribMaker<float>::serial(f);
		f.serial(Value);
	}
	VX3D::CPSAttribMakerBase* clone() const override { return new CFuzzFloatScheme(*this); }
	float get(const VX3D::CPSEmitterState&) override { return Value; }
	float get(VX3D::CPSLocated*, uint32) override { return Value; }
	// Returns dest untouched: these runs load and save schemes but do not generate particle
	// attributes.
	void* make(VX3D::CPSLocated*, uint32, void* dest, uint32, uint32, bool, uint32, bool) const override
	{
		return dest;
	}
	void make4(VX3D::CPSLocated*, uint32, void*, uint32, uint32, uint32) const override {}
	void makeN(VX3D::CPSLocated*, uint32, void*, uint32, uint32, uint32, uint32) const override {}
};

void registerScheme()
{
	// The static initialiser runs its lambda once per process, however many inputs call
	// registerScheme.
	static const bool once = []
	{
		VXMISC_REGISTER_CLASS(CFuzzFloatScheme);
		return true;
	}();
	(void)once;
}

void read(const uint8_t* data, size_t size)
{
	registerScheme();
	CMemStream in(true);
	fillInput(in, data, size);
	VXMI::CSchemeManager bank;
	bank.serial(in);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	registerScheme();
	VXMI::CSchemeManager bank;
	{
		// The bank is saved before any scheme is inserted, giving a seed of the empty form.
		CMemStream s;
		bank.serial(s);
		seeds.add(s);
	}
	auto* scheme = new CFuzzFloatScheme;
	scheme->Value = 0.5f;
	bank.insertScheme("half", scheme);
	// A clone gives the second entry an object of its own, so the bank does not hold one pointer
	// under two names.
	bank.insertScheme("again", scheme->clone());
	CMemStream s;
	bank.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("model_inspector_schemes", read, writeSeeds);

} // namespace
