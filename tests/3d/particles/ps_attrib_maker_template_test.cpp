// Value functors of the schemes: blending between two values, the 64-sample colour blender, the
// colour order switches, gradient tables and their records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_attrib_maker_template.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

// Alpha takes the value as well, so one number checks all four channels of a blend.
CRGBA grey(uint8 v)
{
	return CRGBA(v, v, v, v);
}

// Restores the process-wide MMX flag.
class MMXFlag
{
public:
	// The old value is saved before the new one is set, and the destructor puts it back even when
	// a failed assertion leaves the test early.
	explicit MMXFlag(bool on) : _Saved(MMXAvailable.load()) { MMXAvailable = on; }
	~MMXFlag() { MMXAvailable = _Saved; }

private:
	bool _Saved;
};

// The value type is what the functor returns, stripped of reference and const. The call stands
// inside decltype, so it is not run.
template <class F> class CScheme : public CPSAttribMakerT<typename std::decay_t<decltype(F()(0.f))>, F>
{
	using Base = CPSAttribMakerT<typename std::decay_t<decltype(F()(0.f))>, F>;

public:
	CScheme() : Base(1.f) {}
	std::string getClassName() override { return "CScheme"; }
	CPSAttribMakerBase* clone() const override { return new CScheme(*this); }
};

template <class F> class CColorScheme : public CPSAttribMakerRGBA<F>
{
public:
	CColorScheme() : CPSAttribMakerRGBA<F>(1.f) {}
	std::string getClassName() override { return "CColorScheme"; }
	CPSAttribMakerBase* clone() const override { return new CColorScheme(*this); }
};

TEST(PSBlendFuncTest, NumbersBlendInDoublePrecisionWithOneRounding)
{
	CPSValueBlendFunc<float> f;
	f.setValues(1.f, 2.f);
	// 0.4f is about 0.400000006, so the blend in double is 1.400000006. The nearest float is
	// 1.39999998, reached with a single rounding at the end.
	EXPECT_EQ(f(0.4f), 1.39999997615814208984375f);
	EXPECT_EQ(f(0.f), 1.f);
	EXPECT_EQ(f(1.f), 2.f);

	CPSValueBlendFunc<sint32> i;
	i.setValues(-10, 10);
	EXPECT_EQ(i(0.25f), -5);
	// 0.3f lies slightly above 0.3, which makes the blend about -3.9999998; a floor would give -4.
	EXPECT_EQ(i(0.3f), -3); // -4 + ... truncated toward zero
	EXPECT_EQ(i.getMinValue(), -10);
	EXPECT_EQ(i.getMaxValue(), 10);
	i.setValues(10, -10);
	// The bounds are sorted, whichever end is larger, while getValues returns the ends in the
	// order they were set.
	EXPECT_EQ(i.getMinValue(), -10);

	CPSValueBlendFunc<uint32> u;
	// The start is beyond the range of a signed 32-bit integer, so a blend passing through one
	// would give a wrong half.
	u.setValues(4000000000u, 0u);
	EXPECT_EQ(u(0.5f), 2000000000u);
	EXPECT_EQ(u.getMinValue(), 0u);
	EXPECT_EQ(u.getMaxValue(), 4000000000u);
	uint32 s = 1, e = 1;
	u.getValues(s, e);
	EXPECT_EQ(s, 4000000000u);
	EXPECT_EQ(e, 0u);
}

TEST(PSBlendFuncTest, FloatBlenderSingleValues)
{
	CScheme<CPSValueBlendFunc<float>> m;
	m.getFunctor().setValues(2.f, 10.f);
	EXPECT_EQ(m.get(0.f), 2.f);
	EXPECT_EQ(m.get(1.f), 10.f);
	EXPECT_EQ(m.get(0.5f), 6.f);
	VXTEST::CAssertCounter asserts;
	// The assertion reports the input, but the blend goes on along the line: 2 + 1.5 × 8 = 14.
	EXPECT_EQ(m.get(1.5f), 14.f);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST(PSBlendFuncTest, ExactColourAndPlaneBasis)
{
	CPSValueBlendFunc<CRGBA> c;
	c.setValues(grey(0), grey(255));
	// A colour blends by an integer factor up to 255 over 256, so the end is not quite reached:
	// 255 × 255 / 256 gives 254. At one half the factor is 127 and the result 126.
	EXPECT_EQ(c(1.f), grey(254));
	EXPECT_EQ(c(0.5f), grey(126));
	CRGBA s, e;
	c.getValues(s, e);
	EXPECT_EQ(s, grey(0));
	// The end is given back as the blend at 1, not as the colour that was set, hence 254.
	EXPECT_EQ(e, grey(254));

	// The blend of the normals K and I at one half is a basis around their bisector.
	CPlaneBasis k(CVector(0, 0, 1)), i(CVector(1, 0, 0));
	CPSValueBlendFunc<CPlaneBasis> p;
	p.setValues(k, i);
	const CPlaneBasis mid = p(0.5f);
	const CVector n = mid.X ^ mid.Y;
	EXPECT_NEAR(n.x, 0.70710678f, 1e-5f);
	EXPECT_NEAR(n.z, 0.70710678f, 1e-5f);
	EXPECT_NEAR(mid.X * mid.Y, 0.f, 1e-6f);
}

TEST(PSBlendFuncTest, SampledColourTable)
{
	CPSValueBlendSampleFunc<CRGBA, 64> f;
	f.setValues(grey(0), grey(255));
	EXPECT_EQ(f.getSample(0), grey(0));
	EXPECT_EQ(f.getSample(32), grey(126));
	EXPECT_EQ(f.getSample(63), grey(250));
	// The extra entry 64 is the end colour itself. A blend by 255 would have stopped at 254.
	EXPECT_EQ(f.getSample(64), grey(255));
	EXPECT_EQ(f(0.5f), grey(126));
	EXPECT_EQ(f(1.f), grey(255));
	EXPECT_EQ(f(0.f), grey(0));
	// Every sample i blends by floor(i × 255 / 64).
	for (uint i = 0; i < 64; ++i)
	{
		CRGBA want;
		// The factor is an unsigned integer division: i = 32 gives 127 and i = 63 gives 251. Entry
		// 64 is left out of the loop because it does not follow this rule.
		want.blend(grey(0), grey(255), i * 255 / 64);
		EXPECT_EQ(f.getSample(i), want) << i;
	}

	// Its record holds the two ends; reading samples the 65 entries again.
	const std::vector<uint8> bytes = writeBytes(f);
	// One version byte and two colours of four bytes. The samples are not stored.
	EXPECT_EQ(bytes, (std::vector<uint8>{1, 0, 0, 0, 0, 255, 255, 255, 255}));
	CPSValueBlendSampleFunc<CRGBA, 64> back;
	// The table is filled with another colour first, so a read that set the ends without sampling
	// again would leave 9 behind.
	back.setValues(grey(9), grey(9));
	readBytes(back, bytes);
	for (uint i = 0; i <= 64; ++i)
		EXPECT_EQ(back.getSample(i), f.getSample(i)) << i;
	for (size_t cut = 0; cut < bytes.size(); ++cut)
		EXPECT_THROW(readBytes(back, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream);
}

TEST(PSBlendFuncTest, ColourTypeSwapsRedAndBlueOnce)
{
	const CRGBA red(255, 0, 0, 255);
	CPSValueBlendFuncRGBA exact;
	exact.setValues(red, red);
	CPSValueBlendSampleFuncRGBA sampled;
	sampled.setValues(red, CRGBA(0, 0, 0, 255));

	exact.setColorType(1);
	sampled.setColorType(1);
	EXPECT_EQ(exact(0.f), CRGBA(0, 0, 255, 255));
	EXPECT_EQ(sampled.getSample(0), CRGBA(0, 0, 255, 255));
	// Setting the type already in force must change nothing. A second swap would bring back red,
	// and the checks below would fail.
	exact.setColorType(1);
	sampled.setColorType(1);
	EXPECT_EQ(exact(0.f), CRGBA(0, 0, 255, 255));
	EXPECT_EQ(sampled.getSample(0), CRGBA(0, 0, 255, 255));
	// Values are given and returned in the plain order.
	CRGBA s, e;
	exact.getValues(s, e);
	EXPECT_EQ(s, red);
	sampled.getValues(s, e);
	EXPECT_EQ(s, red);
	// Colours set while the swapped order is in force are still given in the plain order: 10, 20,
	// 30 is held as 30, 20, 10. Equal ends make the result independent of the blend factor.
	sampled.setValues(CRGBA(10, 20, 30, 40), CRGBA(10, 20, 30, 40));
	EXPECT_EQ(sampled(0.7f), CRGBA(30, 20, 10, 40));
	exact.setColorType(0);
	EXPECT_EQ(exact(0.f), red);
}

TEST(PSBlendFuncTest, ColourFunctorsInTheSwappedOrder)
{
	const CRGBA red(255, 0, 0, 255), blue(0, 0, 255, 255), black(0, 0, 0, 255), white(255, 255, 255, 255);
	CPSValueBlendFuncRGBA exact;
	CPSValueBlendSampleFuncRGBA sampled;
	exact.setColorType(1);
	sampled.setColorType(1);
	exact.setValues(red, blue);
	sampled.setValues(red, blue);
	// Stored swapped, given back as set.
	EXPECT_EQ(exact(0.f), blue);
	EXPECT_EQ(sampled.getSample(0), blue);
	EXPECT_EQ(sampled.getSample(64), red);
	CRGBA s, e;
	sampled.getValues(s, e);
	EXPECT_EQ(s, red);
	EXPECT_EQ(e, blue);
	exact.getValues(s, e);
	EXPECT_EQ(s, red);
	// The exact functor returns its end through the blend by 255, so blue comes back as 254, while
	// alpha stays 255 because both ends have it.
	EXPECT_EQ(e, CRGBA(0, 0, 254, 255));

	// The exact end is the blend by 255.
	exact.setColorType(0);
	exact.setValues(black, white);
	exact.getValues(s, e);
	EXPECT_EQ(s, black);
	EXPECT_EQ(e, CRGBA(254, 254, 254, 255));
	// The sampled table: step 32 by factor 127, 63 by 251; 0.999 reads step 63.
	sampled.setColorType(0);
	sampled.setValues(black, white);
	EXPECT_EQ(sampled.getSample(32), CRGBA(126, 126, 126, 255));
	EXPECT_EQ(sampled.getSample(63), CRGBA(250, 250, 250, 255));
	// 0.999 × 64 is 63.9, cut to 63. The last entry is left to an input of 1.
	EXPECT_EQ(sampled(0.999f), sampled.getSample(63));
	// Colours have no range: opaque black.
	EXPECT_EQ(exact.getMinValue(), black);
	EXPECT_EQ(exact.getMaxValue(), black);
	EXPECT_EQ(sampled.getMinValue(), black);
	EXPECT_EQ(sampled.getMaxValue(), black);
}

TEST(PSBlendFuncTest, ColourOrderFunctorsAddTwoOperationsGivingOpaqueBlack)
{
	const CRGBA black(0, 0, 0, 255);
	// The ends have alpha 0 and 128 and bright channels, so a range taken from the colours would
	// not come out as opaque black. Both channel orders must give the same answer.
	for (uint32 type : {0u, 1u})
	{
		SCOPED_TRACE(type);
		CPSValueBlendFuncRGBA exact;
		CPSValueBlendSampleFuncRGBA sampled;
		CPSValueGradientFuncRGBA gradient;
		exact.setColorType(type);
		sampled.setColorType(type);
		gradient.setColorType(type);
		exact.setValues(CRGBA(255, 255, 255, 0), CRGBA(255, 0, 0, 128));
		sampled.setValues(CRGBA(255, 255, 255, 0), CRGBA(255, 0, 0, 128));
		const CRGBA keys[] = {CRGBA(255, 0, 0, 0), CRGBA(255, 255, 255, 128)};
		gradient.setValues(keys, 2, 3);
		// The range is read through const references, which keeps these methods callable on a
		// const functor.
		const CPSValueBlendFuncRGBA& e = exact;
		const CPSValueBlendSampleFuncRGBA& s = sampled;
		const CPSValueGradientFuncRGBA& g = gradient;
		EXPECT_EQ(e.getMinValue(), black);
		EXPECT_EQ(e.getMaxValue(), black);
		EXPECT_EQ(s.getMinValue(), black);
		EXPECT_EQ(s.getMaxValue(), black);
		EXPECT_EQ(g.getMinValue(), black);
		EXPECT_EQ(g.getMaxValue(), black);
	}
}

TEST(PSBlendFuncTest, ColourSchemeIsWrittenInThePlainOrder)
{
	CColorScheme<CPSValueBlendFuncRGBA> m;
	m.getFunctor().setValues(CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 255));
	const std::vector<uint8> plain = writeBytes(m);
	m.setColorType(CVertexBuffer::VertexColorBGRA);
	EXPECT_EQ(m.getFunctor()(0.f), CRGBA(0, 0, 255, 255));
	EXPECT_EQ(writeBytes(m), plain);
	// Writing a scheme in the swapped order leaves it in the plain one. Whoever still needs BGRA
	// after a write has to set the type again, as further tests here do.
	EXPECT_EQ(m.getFunctor().getColorType(), 0u);
	EXPECT_EQ(m.getFunctor()(0.f), CRGBA(255, 0, 0, 255));

	CColorScheme<CPSValueBlendSampleFuncRGBA> sm;
	sm.getFunctor().setValues(CRGBA(255, 0, 0, 255), CRGBA(0, 0, 0, 255));
	const std::vector<uint8> sPlain = writeBytes(sm);
	sm.setColorType(CVertexBuffer::VertexColorBGRA);
	CColorScheme<CPSValueBlendSampleFuncRGBA> back;
	back.setColorType(CVertexBuffer::VertexColorBGRA);
	readBytes(back, writeBytes(sm));
	// The scheme was set to BGRA before the read, yet red comes out as red: reading also leaves
	// the functor in the plain order.
	EXPECT_EQ(back.getFunctor()(0.f), CRGBA(255, 0, 0, 255));
	EXPECT_EQ(writeBytes(back), sPlain);
}

TEST(PSGradientTest, FloatTableAndLookup)
{
	CPSValueGradientFunc<float> g;
	const float keys[] = {0.f, 1.f};
	g.setValues(keys, 2, 4);
	// The table has (keys - 1) × stages + 1 entries, here 1 × 4 + 1 = 5, and the last is the last
	// key itself.
	EXPECT_EQ(g.getTable(), (std::vector<float>{0.f, 0.25f, 0.5f, 0.75f, 1.f}));
	EXPECT_EQ(g(0.5f), 0.5f);
	// The lookup takes the entry below without blending: 0.99 × 4 is 3.96, which reads entry 3.
	EXPECT_EQ(g(0.99f), 0.75f);
	EXPECT_EQ(g(1.f), 1.f);
	// Outside [0, 1] the nearest end.
	EXPECT_EQ(g(-3.f), 0.f);
	EXPECT_EQ(g(7.f), 1.f);

	const float four[] = {1.f, 3.f, 2.f, 5.f};
	g.setValues(four, 4, 2);
	EXPECT_EQ(g.getMinValue(), 1.f);
	EXPECT_EQ(g.getMaxValue(), 5.f);
	const float three[] = {1.f, 3.f, 2.f};
	g.setValues(three, 3, 4);
	EXPECT_EQ(g.getTable().size(), 9u);
	EXPECT_EQ(g.getValue(1), 3.f);
	// Key k lies at entry k × stages, so with four stages the second key is at index 4.
	EXPECT_EQ(g.getTable()[4], 3.f);
	// Changing the number of stages builds the table anew from its keys, which sit two entries
	// apart from now on.
	g.setNbStages(2);
	EXPECT_EQ(g.getTable(), (std::vector<float>{1.f, 2.f, 3.f, 2.5f, 2.f}));
	float back[3] = {};
	// One value is written for each key, so the array given must have room for all of them, here
	// three.
	g.getValues(back);
	EXPECT_EQ(std::vector<float>(back, back + 3), std::vector<float>(three, three + 3));

	// A new gradient has no table and gives 0.
	EXPECT_EQ(CPSValueGradientFunc<float>()(0.5f), 0.f);
}

TEST(PSGradientTest, IntegerKeysAndBoundsOverAllKeys)
{
	CPSValueGradientFunc<sint32> i;
	const sint32 ik[] = {0, 10};
	i.setValues(ik, 2, 10);
	// With ten stages, 0.25 reads entry 2 and 0.95 reads entry 9, as 2.5 and 9.5 are cut down.
	for (auto [x, want] : std::vector<std::pair<float, sint32>>{{0.f, 0}, {0.25f, 2}, {0.5f, 5}, {0.95f, 9}, {1.f, 10}})
		EXPECT_EQ(i(x), want) << x;
	EXPECT_EQ(i.getMaxValue(), 10);

	CPSValueGradientFunc<uint32> u;
	const uint32 uk[] = {0u, 4000000000u};
	u.setValues(uk, 2, 2);
	EXPECT_EQ(u.getTable(), (std::vector<uint32>{0u, 2000000000u, 4000000000u}));
	EXPECT_EQ(u.getMaxValue(), 4000000000u);
}

TEST(PSGradientTest, SampledValuesAreBoundedWhole)
{
	CPSValueGradientFunc<float> g;
	const float tab[] = {2.f, -1.f, 7.f, 3.f, 99.f};
	// Two keys with three stages cover 1 × 3 + 1 = 4 entries, so the fifth number, 99, must stay
	// out of the table and its bounds.
	g.setSampledValues(tab, 2, 3);
	EXPECT_EQ(g.getTable(), (std::vector<float>{2.f, -1.f, 7.f, 3.f}));
	// -1 and 7 lie between the keys 2 and 3. The bounds are taken over the whole table, not over
	// the keys alone.
	EXPECT_EQ(g.getMinValue(), -1.f);
	EXPECT_EQ(g.getMaxValue(), 7.f);
	EXPECT_EQ(g.getNumValues(), 2u);
}

// A table the stream would refuse is not built: the gradient keeps what it had, and one at the
// limit is written and read back whole.
TEST(PSGradientTest, TablesPastTheStreamLimitAreRefused)
{
	// Two keys need one entry more than there are stages, so this count fills the table exactly to
	// the limit.
	const uint32 atLimit = uint32(PSMaxGradientEntries - 1);
	// The third row passes the limit with two segments. In the last, 0xffffffff + 1 is 0 in 32
	// bits, so the size has to be computed in a wider type to be refused.
	for (auto [count, stages, kept] : std::vector<std::tuple<uint32, uint32, bool>>{
	         {2, atLimit, true}, {2, atLimit + 1, false}, {3, atLimit / 2 + 1, false}, {2, 0xffffffffu, false}})
	{
		std::vector<CRGBA> keys(count, CRGBA(255, 0, 0, 255));
		keys.back() = CRGBA(0, 0, 255, 0);
		CPSValueGradientFunc<CRGBA> g;
		const CRGBA first[] = {CRGBA::White, CRGBA::Black};
		// A first gradient of 17 entries, so that a refused call can be seen to keep the old
		// stages and table.
		g.setValues(first, 2, 16);
		g.setValues(keys.data(), count, stages);
		if (!kept)
		{
			EXPECT_EQ(g.getNumStages(), 16u) << count << " x " << stages;
			EXPECT_EQ(g.getTable().size(), 17u);
			continue;
		}
		EXPECT_EQ(g.getNumStages(), stages);
		EXPECT_EQ(g.getTable().size(), PSMaxGradientEntries);
		CPSValueGradientFunc<CRGBA> back;
		readBytes(back, writeBytes(g));
		EXPECT_EQ(back.getNumStages(), stages);
		EXPECT_EQ(back.getTable(), g.getTable());
	}
}

TEST(PSGradientTest, ColourSamplingOnBothPaths)
{
	// The table is built by different code depending on the flag, and both ways must agree on
	// these entries.
	for (bool mmx : {false, true})
	{
		MMXFlag flag(mmx);
		CPSValueGradientFunc<CRGBA> g;
		const CRGBA keys[] = {grey(0), grey(255)};
		g.setValues(keys, 2, 2);
		EXPECT_EQ(g.getTable(), (std::vector<CRGBA>{grey(0), grey(126), grey(255)})) << mmx;
	}
	// The fixed-point ramp climbs 127/128 of each segment; each segment starts on its key.
	MMXFlag flag(true);
	CPSValueGradientFunc<CRGBA> g;
	const CRGBA keys[] = {grey(0), grey(255), CRGBA(255, 0, 0, 255)};
	g.setValues(keys, 3, 4);
	// Three quarters of the first segment: 255 × 3/4 × 127/128 is 189.8, cut to 189. Entry 4 is
	// the next key, taken as it is and not from the end of the ramp.
	EXPECT_EQ(g.getTable()[3], grey(189));
	EXPECT_EQ(g.getTable()[4], grey(255));
	// Halfway down the second segment, green and blue fall by 126.5 from 255 and are cut to 128,
	// while red and alpha are equal in both keys and stay.
	EXPECT_EQ(g.getTable()[6], CRGBA(255, 128, 128, 255));
	EXPECT_EQ(g.getTable()[8], CRGBA(255, 0, 0, 255));
}

TEST(PSGradientTest, ColourGradientFollowsTheColourType)
{
	CColorScheme<CPSValueGradientFuncRGBA> m;
	const CRGBA keys[] = {CRGBA(255, 0, 0, 255), CRGBA(0, 0, 255, 255)};
	m.getFunctor().setValues(keys, 2, 4);
	const std::vector<uint8> plain = writeBytes(m);
	m.setColorType(CVertexBuffer::VertexColorBGRA);
	EXPECT_EQ(m.getFunctor()(0.f), CRGBA(0, 0, 255, 255));
	// The lookup returns the order in force, but getValue gives the key back in the plain order.
	EXPECT_EQ(m.getFunctor().getValue(0), CRGBA(255, 0, 0, 255));
	m.getFunctor().setValues(keys, 2, 4);
	EXPECT_EQ(m.getFunctor()(1.f), CRGBA(255, 0, 0, 255));
	// The keys were set again while the type was BGRA, and the record is still the plain one. The
	// write also resets the type, so it has to be set once more below.
	EXPECT_EQ(writeBytes(m), plain);
	// A sampled table is given in the plain order too: its red entry is held as blue.
	m.setColorType(CVertexBuffer::VertexColorBGRA);
	const CRGBA table[] = {CRGBA(255, 0, 0, 255), CRGBA(128, 0, 64, 255), CRGBA(0, 0, 255, 255)};
	m.getFunctor().setSampledValues(table, 2, 2);
	EXPECT_EQ(m.getFunctor()(0.f), CRGBA(0, 0, 255, 255));
	EXPECT_EQ(m.getFunctor()(0.5f), CRGBA(64, 0, 128, 255));
	EXPECT_EQ(m.getFunctor().getValue(0), CRGBA(255, 0, 0, 255));
	m.setColorType(CVertexBuffer::VertexColorRGBA);
	// Going back to RGBA restores the whole table, the middle entry included, which shows that the
	// sampled entries are swapped along with the keys.
	EXPECT_EQ(m.getFunctor().getTable(), std::vector<CRGBA>(table, table + 3));
}

TEST(PSGradientTest, PlaneBasisSegmentsAreRebuiltFromTheirNormals)
{
	const CPlaneBasis flat(CVector(0, 0, 1));
	// The same normal, turned a quarter in its plane.
	CPlaneBasis turned;
	// With X = Y' and Y = -X', where the primes mark the axes of flat, the cross product keeps its
	// direction. The two bases differ although they share a normal.
	turned.X = flat.Y;
	turned.Y = -1.f * flat.X;
	// Without this difference the checks on the table would pass whatever was done with the turn.
	ASSERT_FALSE(turned == flat);
	const CPlaneBasis keys[] = {turned, flat};
	CPSValueGradientFunc<CPlaneBasis> g;
	g.setValues(keys, 2, 4);
	// Every entry of the segment, its first one included, is the basis of the normal: no snap.
	for (size_t i = 0; i < 4; ++i)
		EXPECT_EQ(g.getTable()[i], flat) << i;
	// With four stages, 0.1 reads entry 0 and 0.3 reads entry 1. A first entry copied from the
	// turned key would make these two differ.
	EXPECT_EQ(g(0.1f), g(0.3f));
	EXPECT_EQ(g.getValue(0), flat);
	// Written and read back: the normals stay, the turn is gone already.
	CPSValueGradientFunc<CPlaneBasis> back;
	readBytes(back, writeBytes(g));
	EXPECT_EQ(back.getTable(), g.getTable());
}

// A key next to an infinite or NaN one stays itself in the table, and so in the record.
TEST(PSGradientTest, NumbersNextToANonFiniteKeyStartOnTheirKey)
{
	// Zero times infinity is NaN, so a blend by factor 0 towards an infinite neighbour would spoil
	// the key the segment starts on.
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	for (const std::vector<float>& keys :
	     {std::vector<float>{0.f, inf, 2.f}, std::vector<float>{1.f, 2.f, nan}, std::vector<float>{nan, -inf, 3.f}})
	{
		CPSValueGradientFunc<float> g;
		g.setValues(keys.data(), 3, 2);
		CPSValueGradientFunc<float> back;
		readBytes(back, writeBytes(g));
		for (const CPSValueGradientFunc<float>* f : {&g, &back})
			for (size_t k = 0; k < keys.size(); ++k)
			{
				const float v = f->getTable()[k * 2];
				// NaN is unequal to itself, so a NaN key needs isnan where the others are compared
				// by value.
				EXPECT_TRUE(std::isnan(keys[k]) ? std::isnan(v) : v == keys[k]) << k << ": " << v;
			}
	}
}

// A zero key keeps its sign in the table, so a record read and written again keeps its bytes.
TEST(PSGradientTest, ZeroKeysKeepTheirSign)
{
	// In floating point, -0 + 0 is +0, so blending from one negative zero to another can lose the
	// sign of the first.
	const float keys[] = {-0.f, -0.f, 1.f};
	CPSValueGradientFunc<float> g;
	g.setValues(keys, 3, 4);
	// The signs are compared through signbit because -0 == 0 holds and an ordinary comparison
	// would not see the change.
	for (size_t k = 0; k < 3; ++k)
		EXPECT_EQ(std::signbit(g.getTable()[k * 4]), std::signbit(keys[k])) << k;
	const std::vector<uint8> bytes = writeBytes(g);
	CPSValueGradientFunc<float> back;
	readBytes(back, bytes);
	EXPECT_EQ(writeBytes(back), bytes);
}

TEST(PSGradientTest, Record)
{
	CPSValueGradientFunc<float> g;
	const float keys[] = {0.5f, 2.f};
	g.setValues(keys, 2, 3);
	const std::vector<uint8> bytes = writeBytes(g);
	// Version 1, three stages and two keys as little-endian integers, then the keys 0.5 and 2. The
	// blended entries are not stored, so reading has to rebuild them.
	EXPECT_EQ(bytes, (std::vector<uint8>{1, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x3f, 0, 0, 0, 0x40}));
	CPSValueGradientFunc<float> back;
	readBytes(back, bytes);
	EXPECT_EQ(back.getTable(), g.getTable());
	EXPECT_EQ(back.getMinValue(), 0.5f);
	EXPECT_EQ(back.getMaxValue(), 2.f);

	// Key counts on both sides of the fixed read buffer.
	for (uint32 n : {255u, 256u, 300u})
	{
		std::vector<float> many(n);
		for (uint32 k = 0; k < n; ++k)
			many[k] = float(k);
		CPSValueGradientFunc<float> big;
		big.setValues(many.data(), n, 2);
		CPSValueGradientFunc<float> again;
		readBytes(again, writeBytes(big));
		EXPECT_EQ(again.getTable(), big.getTable()) << n;
	}

	// Damaged records leave the gradient as it was.
	auto with = [](uint32 stages, uint32 count)
	{
		std::vector<uint8> b{1};
		for (uint32 v : {stages, count})
			for (int s = 0; s < 32; s += 8)
				b.push_back(uint8(v >> s));
		return b;
	};
	// The fourth record asks for 0xffff × 0x10000 + 1 = 4294901761 entries. For the fifth the same
	// sum, cut to 32 bits, would be just 3, so a check in 32 bits would let it pass.
	const std::vector<std::vector<uint8>> bad{
	    with(0, 2),             // no stages
	    with(3, 1),             // one key
	    with(3, 1000),          // more keys than remain
	    with(0x10000, 0x10000), // a table past the limit
	    with(0xffffffff, 0xffffffff),
	};
	for (const auto& b : bad)
	{
		EXPECT_THROW(readBytes(back, b), EStream);
		// A refused record must not touch the gradient, so the table is compared after each
		// failure and not just at the end.
		EXPECT_EQ(back.getTable(), g.getTable());
	}
	for (size_t cut = 0; cut < bytes.size(); ++cut)
		EXPECT_THROW(readBytes(back, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream);
	EXPECT_EQ(back.getTable(), g.getTable());
}

TEST(PSGradientTest, SchemeOfAGradientOverParticles)
{
	CScheme<CPSValueGradientFunc<float>> m;
	const float keys[] = {0.f, 1.f};
	m.getFunctor().setValues(keys, 2, 4);
	m.setNbCycles(2.f);
	EXPECT_EQ(m.getFromInput(0.75f), 0.5f); // wrapped: 1.5 -> 0.5
	m.setClamping(true);
	EXPECT_EQ(m.getFromInput(0.75f), 1.f);
	// get with a plain number takes it as already prepared: 0.99 reads entry 3. Had the two cycles
	// applied, 1.98 would have been clamped to 1 and given 1.
	EXPECT_EQ(m.get(0.99f), 0.75f);
}

} // namespace
} // namespace VX3DTEST
