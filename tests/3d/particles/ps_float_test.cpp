// Float and integer scheme classes by name, the float gradient and the float curve.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ps_doubles.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

// Gives each test a filled class registry, so scheme classes can be made by name through create.
// The curve suites further down build their objects directly and do without this fixture.
class PSFloatTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		registerSerial3d();
	}
	// Returns null both for an unknown name and for a class that is not a T. The object stays
	// owned by its base pointer until the cast succeeds, so one of the wrong type is deleted here
	// rather than leaked.
	template <class T> static std::unique_ptr<T> create(const char* name)
	{
		std::unique_ptr<IClassable> object(CClassRegistry::create(name));
		T* typed = dynamic_cast<T*>(object.get());
		if (typed)
			object.release();
		return std::unique_ptr<T>(typed);
	}
};

TEST_F(PSFloatTest, EveryNameCreatesItsClassInItsDefaultState)
{
	const char* intNames[] = {"CPSIntBlender",  "CPSIntMemory",  "CPSIntBinOp",  "CPSIntGradient",
	                          "CPSUIntBlender", "CPSUIntMemory", "CPSUIntBinOp", "CPSUIntGradient"};
	const char* floatNames[] = {"CPSFloatBlender", "CPSFloatGradient", "CPSFloatMemory", "CPSFloatBinOp",
	                            "CPSFloatCurve"};
	for (const char* name : intNames)
	{
		// Signed and unsigned schemes share no attribute maker type, so these are held as plain
		// IClassable. The float classes below can all be cast to CPSAttribMaker<float>, which also
		// proves their value type.
		std::unique_ptr<IClassable> object(CClassRegistry::create(name));
		// ASSERT rather than EXPECT, since the next line dereferences the object.
		ASSERT_NE(object, nullptr) << name;
		EXPECT_EQ(object->getClassName(), name);
	}
	for (const char* name : floatNames)
	{
		auto object = create<CPSAttribMaker<float>>(name);
		ASSERT_NE(object, nullptr) << name;
		EXPECT_EQ(object->getClassName(), name);
		EXPECT_STREQ(object->getTypeName(), "float");
		EXPECT_EQ(object->getNbCycles(), 1.f);
	}
	auto blender = create<CPSFloatBlender>("CPSFloatBlender");
	EXPECT_EQ(blender->get(0.f), 0.1f);
	EXPECT_EQ(blender->get(1.f), 1.f);
	EXPECT_EQ(create<CPSFloatMemory>("CPSFloatMemory")->getDefaultValue(), 0.f);
	auto curve = create<CPSFloatCurve>("CPSFloatCurve");
	EXPECT_EQ(curve->getFunctor().getNumCtrlPoints(), 0u);
	EXPECT_EQ(curve->getFunctor().getNumSamples(), 0u);
	EXPECT_TRUE(curve->getFunctor().getSmoothing());
	auto intBlender = create<CPSIntBlender>("CPSIntBlender");
	EXPECT_EQ(intBlender->get(0.f), 0);
	EXPECT_EQ(intBlender->get(1.f), 10);
	EXPECT_EQ(create<CPSUIntBlender>("CPSUIntBlender")->get(1.f), 10u);
	EXPECT_EQ(create<CPSIntMemory>("CPSIntMemory")->getDefaultValue(), 0);
	EXPECT_EQ(create<CPSUIntMemory>("CPSUIntMemory")->getDefaultValue(), 0u);
	EXPECT_EQ(create<CPSIntBinOp>("CPSIntBinOp")->getOp(), CPSBinOp::selectArg1);

	// A second run stops at its first name.
	for (void (*reg)() : {registerIntSchemes, registerFloatSchemes})
	{
		VXTEST::CAssertCounter asserts;
		EXPECT_THROW(reg(), ERegisteredClass);
	}
}

TEST_F(PSFloatTest, BlendersAndCurveValues)
{
	auto f = create<CPSFloatBlender>("CPSFloatBlender");
	// Halfway through the default range: 0.1 + 0.5 x (1 - 0.1) = 0.55. The comparison is exact, so
	// even reordering the blend's arithmetic could fail it through rounding.
	EXPECT_EQ(f->get(0.5f), 0.55f);
	EXPECT_EQ(f->getMinValue(), 0.1f);
	EXPECT_EQ(f->getMaxValue(), 1.f);

	// Decreasing: the range is that of the ends, the end at 1.
	auto i = create<CPSIntBlender>("CPSIntBlender");
	i->getFunctor().setValues(10, -10);
	EXPECT_EQ(i->getMinValue(), -10);
	EXPECT_EQ(i->getMaxValue(), 10);
	EXPECT_EQ(i->get(1.f), -10);
	// Truncated, not rounded.
	EXPECT_EQ(CPSIntBlender(0, 10).get(0.7f), 6);

	// Three cycles at 0.5: held at 1 when clamping, else the fractional part 0.5.
	auto u = create<CPSUIntBlender>("CPSUIntBlender");
	u->setNbCycles(3.f);
	u->setClamping(true);
	EXPECT_EQ(u->getFromInput(0.5f), 10u);
	u->setClamping(false);
	EXPECT_EQ(u->getFromInput(0.5f), 5u);

	// Four samples of a line through 0 and 4: entry floor(4 x).
	using P = CPSFloatCurveFunctor::CCtrlPoint;
	auto c = create<CPSFloatCurve>("CPSFloatCurve");
	c->getFunctor().setSmoothing(false);
	c->getFunctor().addCtrlPoint(P(0.f, 0.f));
	c->getFunctor().addCtrlPoint(P(1.f, 4.f));
	// Four samples make five entries, 0 to 4. Date 0.3 gives floor(1.2) = 1 and so the value 1,
	// with no interpolation between entries; date 1 reaches the fifth entry, which holds the end
	// value 4.
	c->getFunctor().setNumSamples(4);
	EXPECT_EQ(c->get(0.f), 0.f);
	EXPECT_EQ(c->get(0.3f), 1.f);
	EXPECT_EQ(c->get(1.f), 4.f);
	EXPECT_EQ(c->getMinValue(), 0.f);
	EXPECT_EQ(c->getMaxValue(), 4.f);
	// As created, the curve has no table: every read gives 0.
	auto empty = create<CPSFloatCurve>("CPSFloatCurve");
	EXPECT_EQ(empty->get(1.f), 0.f);
	EXPECT_EQ(empty->getFromInput(0.5f), 0.f);
}

TEST_F(PSFloatTest, Gradient)
{
	const float keys[] = {0.f, 1.f};
	// Two keys with 4 steps between them give 4 + 1 entries, 0.25 apart, the last being the end
	// key itself.
	CPSFloatGradient g(keys, 2, 4);
	EXPECT_EQ(g.getFunctor().getTable(), std::vector<float>({0.f, 0.25f, 0.5f, 0.75f, 1.f}));
	EXPECT_EQ(g.get(0.5f), 0.5f);
	EXPECT_EQ(g.get(1.f), 1.f);
	EXPECT_EQ(g.getMinValue(), 0.f);
	EXPECT_EQ(g.getMaxValue(), 1.f);
	// The caller owns what clone returns. The copy must have its own table: new values in it may
	// not reach g.
	std::unique_ptr<CPSFloatGradient> copy(static_cast<CPSFloatGradient*>(g.clone()));
	const float other[] = {5.f, 6.f, 7.f};
	copy->getFunctor().setValues(other, 3, 2);
	EXPECT_EQ(g.getFunctor().getTable().size(), 5u);
	EXPECT_EQ(copy->getMaxValue(), 7.f);

	g.setInput({CPSInputSource::InputUserParam, 2});
	g.setClamping(true);
	// A scheme starts with 1 cycle, so the 3 read back can only have come from the record.
	g.setNbCycles(3.f);
	const std::vector<uint8> bytes = writeBytes(g);
	CPSFloatGradient back;
	readBytes(back, bytes);
	EXPECT_EQ(back.getInput(), (CPSInputSource{CPSInputSource::InputUserParam, 2}));
	EXPECT_TRUE(back.getClamping());
	EXPECT_EQ(back.getNbCycles(), 3.f);
	EXPECT_EQ(back.getFunctor().getTable(), g.getFunctor().getTable());
	// One cut falls near the start and the other drops just the last byte, so a short read must
	// throw at either end of the record.
	for (size_t cut : {size_t(3), bytes.size() - 1})
	{
		CPSFloatGradient part;
		EXPECT_THROW(readBytes(part, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream);
	}
}

TEST(PSFloatCurveTest, ValuesAndSamples)
{
	using P = CPSFloatCurveFunctor::CCtrlPoint;
	CPSFloatCurveFunctor c;
	EXPECT_EQ(c.getValue(0.3f), 0.f);
	// A point on a curve of no samples: one entry, read for every date.
	c.addCtrlPoint(P(0.3f, 2.f));
	EXPECT_EQ(c.getSampleTab(), std::vector<float>({2.f}));
	EXPECT_EQ(c(0.7f), 2.f);
	EXPECT_EQ(c.getValue(0.9f), 2.f);

	CPSFloatCurveFunctor hill;
	hill.addCtrlPoint(P(0.f, 0.f));
	hill.addCtrlPoint(P(1.f, 0.f));
	hill.addCtrlPoint(P(0.5f, 1.f));
	// Smoothing is on by default. Date 0.25 is the middle of the first segment, where a straight
	// line gives 0.5; a cubic Hermite segment with start tangent 1 and a flat peak gives 0.5 +
	// 0.125 x (1 - 0) = 0.625.
	EXPECT_EQ(hill.getValue(0.25f), 0.625f);
	// Dates outside [0, 1] read as the nearest end.
	EXPECT_EQ(hill.getValue(-1.f), hill.getValue(0.f));
	EXPECT_EQ(hill.getValue(2.f), hill.getValue(1.f));
	hill.setSmoothing(false);
	EXPECT_EQ(hill.getValue(0.25f), 0.5f);

	// Two points leave nothing to bend, so both modes must fill the same table.
	for (bool smooth : {false, true})
	{
		CPSFloatCurveFunctor line;
		line.setSmoothing(smooth);
		line.addCtrlPoint(P(0.f, 0.f));
		line.addCtrlPoint(P(1.f, 1.f));
		line.setNumSamples(4);
		EXPECT_EQ(line.getSampleTab(), std::vector<float>({0.f, 0.25f, 0.5f, 0.75f, 1.f})) << smooth;
		EXPECT_EQ(line(0.5f), 0.5f);
		// 4 x 0.99 = 3.96 falls in entry 3: the call operator reads the table, while getValue
		// evaluates the curve.
		EXPECT_EQ(line(0.99f), 0.75f);
		EXPECT_EQ(line(1.f), 1.f);
		EXPECT_EQ(line.getMinValue(), 0.f);
		EXPECT_EQ(line.getMaxValue(), 1.f);
	}

	CPSFloatCurveFunctor flat;
	// Samples are set before the points here, so adding a point must refresh the table too.
	flat.setNumSamples(128);
	flat.addCtrlPoint(P(0.f, 0.5f));
	flat.addCtrlPoint(P(1.f, 0.5f));
	EXPECT_EQ(flat.getSampleTab(), std::vector<float>(129, 0.5f));
}

TEST(PSFloatCurveTest, PointsStaySorted)
{
	using P = CPSFloatCurveFunctor::CCtrlPoint;
	CPSFloatCurveFunctor c;
	c.addCtrlPoint(P(0.8f, 1.f));
	c.addCtrlPoint(P(0.2f, 3.f));
	EXPECT_EQ(c.getCtrlPoint(0).Date, 0.2f);
	EXPECT_EQ(c.getCtrlPoint(1).Value, 1.f);
	// The new date 0.9 passes 0.8, so the point moves to index 1. An index is not valid for the
	// same point after its date changes.
	c.setCtrlPoint(0, P(0.9f, 5.f));
	EXPECT_EQ(c.getCtrlPoint(1).Value, 5.f);
	EXPECT_EQ(c.getCtrlPoint(0).Date, 0.8f);
	c.removeCtrlPoint(0);
	EXPECT_EQ(c.getNumCtrlPoints(), 1u);
	VXTEST::CAssertCounter asserts;
	// The last point cannot be removed.
	c.removeCtrlPoint(0);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_CtrlPoints.size() > 1");
	// Zero samples is the state of a new curve, but it cannot be set again.
	c.setNumSamples(0);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "numSamples > 0");
}

TEST(PSFloatCurveTest, RecordRoundTripAndDamage)
{
	using P = CPSFloatCurveFunctor::CCtrlPoint;
	CPSFloatCurve curve;
	curve.getFunctor().setNumSamples(16);
	curve.getFunctor().addCtrlPoint(P(0.f, 1.f));
	curve.getFunctor().addCtrlPoint(P(0.4f, -2.f));
	curve.getFunctor().addCtrlPoint(P(1.f, 3.f));
	curve.setInput({CPSInputSource::InputSpeed, 0});
	const std::vector<uint8> bytes = writeBytes(curve);
	CPSFloatCurve back;
	readBytes(back, bytes);
	// The record holds points and a sample count, not the table, so equal tables show that reading
	// rebuilds it.
	EXPECT_EQ(back.getFunctor().getSampleTab(), curve.getFunctor().getSampleTab());
	EXPECT_EQ(back.getMinValue(), curve.getMinValue());
	EXPECT_EQ(back.getMaxValue(), curve.getMaxValue());
	EXPECT_EQ(back.getInput().Kind, CPSInputSource::InputSpeed);
	EXPECT_EQ(writeBytes(back), bytes);
	for (size_t cut : {size_t(5), bytes.size() / 2, bytes.size() - 1})
	{
		CPSFloatCurve part;
		EXPECT_THROW(readBytes(part, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream);
	}

	// The functor's record: version, samples, smoothing, count, points. Too many samples, a point
	// outside [0, 1] or a count beyond the bytes are refused, the curve left as it was.
	const std::vector<uint8> functor = writeBytes(curve.getFunctor());
	// Overwrites bytes in a fresh copy, so the length stays the same and each case has a single
	// fault. Offsets follow from the field sizes: version at 0, samples at 1, smoothing at 5,
	// count at 6, the first point's date at 10. Numbers are little-endian: 01 00 10 00 is
	// 0x00100001. NaN has its own case because it fails every ordered comparison, so a test for
	// "below 0 or above 1" alone would let it through.
	auto damaged = [&](size_t at, std::vector<uint8> patch)
	{
		std::vector<uint8> b = functor;
		std::copy(patch.begin(), patch.end(), b.begin() + std::ptrdiff_t(at));
		return b;
	};
	const std::vector<std::vector<uint8>> bad = {
	    damaged(1, {0x01, 0x00, 0x10, 0x00}),  // 2^20 + 1 samples
	    damaged(10, {0x00, 0x00, 0xc0, 0x7f}), // a NaN date
	    damaged(10, {0x00, 0x00, 0x00, 0x40}), // date 2
	    damaged(6, {0xff, 0xff, 0x00, 0x00}),  // 65535 points
	};
	for (const std::vector<uint8>& b : bad)
	{
		// Starts from the good curve, so a refused read that had already stored some fields would
		// show in the table or the counts.
		CPSFloatCurveFunctor f = curve.getFunctor();
		EXPECT_THROW(readBytes(f, b), EStream);
		EXPECT_EQ(f.getSampleTab(), curve.getFunctor().getSampleTab());
		EXPECT_EQ(f.getNumSamples(), 16u);
		EXPECT_EQ(f.getNumCtrlPoints(), 3u);
	}
}

} // namespace
} // namespace VX3DTEST
