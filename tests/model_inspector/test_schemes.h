// Two small registered schemes, of the float and the colour value types, for the scheme bank.
#ifndef VX_MI_TEST_SCHEMES_H
#define VX_MI_TEST_SCHEMES_H

#include "vyx/3d/ps_attrib_maker.h"

namespace VXMITEST
{

// A scheme whose two get overloads give Value whatever the emitter state, located or index passed,
// so a test can tell a scheme by its value alone.
template <class T> class CConstantScheme : public VX3D::CPSAttribMaker<T>
{
public:
	T Value{};
	void serial(VXMISC::IStream& f) override
	{
		// The base's data goes before Value in the stream; swapping the two would misread streams
		// saved in this order.
		VX3D::CPSAttribMaker<T>::serial(f);
		f.serial(Value);
	}
	T get(const VX3D::CPSEmitterState&) override { return Value; }
	T get(VX3D::CPSLocated*, VXMISC::uint32) override { return Value; }
	void* make(VX3D::CPSLocated*, VXMISC::uint32, void* dest, VXMISC::uint32, VXMISC::uint32, bool, VXMISC::uint32,
	           bool) const override
	{
		// The buffer comes back as it was passed: Value reaches callers through get only.
		return dest;
	}
	void make4(VX3D::CPSLocated*, VXMISC::uint32, void*, VXMISC::uint32, VXMISC::uint32, VXMISC::uint32) const override
	{
	}
	void makeN(VX3D::CPSLocated*, VXMISC::uint32, void*, VXMISC::uint32, VXMISC::uint32, VXMISC::uint32,
	           VXMISC::uint32) const override
	{
	}
};

class CTestFloatScheme : public CConstantScheme<float>
{
public:
	VXMISC_DECLARE_CLASS(CTestFloatScheme)
	VX3D::CPSAttribMakerBase* clone() const override { return new CTestFloatScheme(*this); }
};

class CTestColourScheme : public CConstantScheme<VXMISC::CRGBA>
{
public:
	VXMISC_DECLARE_CLASS(CTestColourScheme)
	VX3D::CPSAttribMakerBase* clone() const override { return new CTestColourScheme(*this); }
};

inline void registerTestSchemes()
{
	// The static's initialiser runs on the first call only, so repeated calls from several tests
	// register each class once.
	static const bool once = []
	{
		VXMISC_REGISTER_CLASS(CTestFloatScheme);
		VXMISC_REGISTER_CLASS(CTestColourScheme);
		return true;
	}();
	(void)once;
}

} // namespace VXMITEST

#endif
