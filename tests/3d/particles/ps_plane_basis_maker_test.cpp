// Plane-basis schemes: the spinner, the blend of two bases, the basis that follows the speed, the
// classes by name, and the batch loops over the colour gradient and the plane-basis families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ps_scheme_fixture.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_plane_basis_maker.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

// The tolerance is absolute and applies to x, y and z one at a time, so a failure shows which
// component is off.
void expectNear(const CVector& v, const CVector& expected, float eps = 1e-5f)
{
	EXPECT_NEAR(v.x, expected.x, eps);
	EXPECT_NEAR(v.y, expected.y, eps);
	EXPECT_NEAR(v.z, expected.z, eps);
}

// For values worked out by hand. The trace prints both vectors of the basis, so a failed component
// can be read next to the other five.
void expectBasis(const CPlaneBasis& b, const CVector& x, const CVector& y, float eps = 1e-5f)
{
	SCOPED_TRACE(testing::Message() << "X " << b.X.x << " " << b.X.y << " " << b.X.z << ", Y " << b.Y.x << " " << b.Y.y
	                                << " " << b.Y.z);
	expectNear(b.X, x, eps);
	expectNear(b.Y, y, eps);
}

// Stricter than a comparison of floats: 0 and -0 count as different. It is meant for results that
// must be the stored table entry itself or come from the very same computation, not for numbers
// worked out by hand.
bool sameBytes(const CPlaneBasis& a, const CPlaneBasis& b)
{
	return std::memcmp(&a, &b, sizeof a) == 0;
}
// Same name as the basis version, so that checkLoops can compare either value type without knowing
// which one it has.
bool sameBytes(const CRGBA& a, const CRGBA& b)
{
	return a == b;
}
// Within float rounding: a loop's input worked out by hand is not always the float it computes.
bool nearly(const CPlaneBasis& a, const CPlaneBasis& b)
{
	return (a.X - b.X).norm() < 1e-5f && (a.Y - b.Y).norm() < 1e-5f;
}
// Colours get no tolerance: even where the input is rounded, the loop and the functor must arrive
// at the same colour. The overload exists so that checkLoops compiles for both value types.
bool nearly(const CRGBA& a, const CRGBA& b)
{
	return a == b;
}

// Sample k of n is the start frame turned about the axis by k/n of a full turn. With 16 samples,
// sample 1 is 22.5 degrees, so X is (-sin, cos, 0) = (-0.38268, 0.92388, 0) and Y is (-cos, -sin,
// 0). Sample 4 is the quarter turn.
TEST(PSSpinnerTest, SamplesAndLookups)
{
	CSpinnerFunctor f;
	// No samples yet: the unturned frame.
	expectBasis(f(0.5f), CVector(0, 1, 0), CVector(-1, 0, 0));
	f.setNumSamples(16);
	// One entry more than the samples: the extra one is the full turn, which an input of exactly 1
	// reads.
	ASSERT_EQ(f.getRotations().size(), 17u);
	expectBasis(f.getRotations()[0], CVector(0, 1, 0), CVector(-1, 0, 0));
	expectBasis(f.getRotations()[1], CVector(-0.38268f, 0.92388f, 0), CVector(-0.92388f, -0.38268f, 0));
	expectBasis(f.getRotations()[4], CVector(-1, 0, 0), CVector(0, -1, 0));
	expectBasis(f.getRotations()[16], CVector(0, 1, 0), CVector(-1, 0, 0));
	// The entry picked is floor(16 t), with no blending between neighbours: 0.0624 gives 0.998 and
	// entry 0, 0.0625 gives exactly 1 and entry 1, 0.99 gives 15.84 and entry 15.
	const float ts[] = {0.0624f, 0.0625f, 0.5f, 0.99f, 1.f};
	const uint32 picks[] = {0, 1, 8, 15, 16};
	for (size_t k = 0; k < 5; ++k)
		EXPECT_TRUE(sameBytes(f(ts[k]), f.getRotations()[picks[k]])) << ts[k];
	// Outside [0, 1]: the nearest end.
	EXPECT_TRUE(sameBytes(f(-0.5f), f.getRotations()[0]));
	EXPECT_TRUE(sameBytes(f(7.f), f.getRotations()[16]));

	// The axis's length does not matter; a zero axis gives zero vectors.
	CSpinnerFunctor longer = f;
	longer.setAxis(CVector(0, 0, 5));
	for (uint32 k = 0; k <= 16; ++k)
		EXPECT_TRUE(sameBytes(longer.getRotations()[k], f.getRotations()[k])) << k;
	CSpinnerFunctor zero = f;
	// The table is read right after the axis is set, with no new sample count in between, so the
	// change of axis alone must refresh the stored frames.
	zero.setAxis(CVector(0, 0, 0));
	expectBasis(zero.getRotations()[3], CVector(0, 0, 0), CVector(0, 0, 0));

	// Entry 2 of 8 is the quarter turn that was entry 4 of 16. The frames have to be worked out
	// again; cutting the old table to 9 entries would leave 45 degrees here.
	f.setNumSamples(8);
	ASSERT_EQ(f.getRotations().size(), 9u);
	expectBasis(f.getRotations()[2], CVector(-1, 0, 0), CVector(0, -1, 0));
	VXTEST::CAssertCounter asserts;
	// A count of 0 is reported and dropped, so the 9 entries of the last valid count stay in use.
	f.setNumSamples(0);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "nbSamples > 0");
	EXPECT_EQ(f.getRotations().size(), 9u);
}

TEST(PSSpinnerTest, RecordRoundTripAndDamage)
{
	CPSBasisSpinner s;
	s.getFunctor().setNumSamples(12);
	// Not a unit vector on purpose: the axis must come back from the record as it was set, not
	// normalised.
	s.getFunctor().setAxis(CVector(1, 2, 3));
	s.setInput({CPSInputSource::InputUserParam, 3});
	const std::vector<uint8> bytes = writeBytes(s);
	CPSBasisSpinner back;
	readBytes(back, bytes);
	EXPECT_EQ(back.getFunctor().getAxis(), CVector(1, 2, 3));
	ASSERT_EQ(back.getFunctor().getRotations().size(), 13u);
	// Compared as bytes, so the frames of the object read back must be the result of the same
	// computation from the same axis and count.
	for (uint32 k = 0; k <= 12; ++k)
		EXPECT_TRUE(sameBytes(back.getFunctor().getRotations()[k], s.getFunctor().getRotations()[k]));
	EXPECT_EQ(back.getInput(), (CPSInputSource{CPSInputSource::InputUserParam, 3}));
	EXPECT_EQ(writeBytes(back), bytes);
	// The static cast goes from the base pointer that clone returns, and the unique_ptr owns the
	// copy. The differing data pointers show that the copy has a table of its own, so a later
	// change to one cannot reach the other.
	std::unique_ptr<CPSBasisSpinner> copy(static_cast<CPSBasisSpinner*>(s.clone()));
	EXPECT_NE(copy->getFunctor().getRotations().data(), s.getFunctor().getRotations().data());
	EXPECT_EQ(copy->getFunctor().getRotations().size(), 13u);

	// One cut falls in the first few bytes, the other drops just the last byte. Both must throw
	// rather than leave a spinner that looks complete.
	for (size_t cut : {size_t(3), bytes.size() - 1})
	{
		CPSBasisSpinner part;
		EXPECT_THROW(readBytes(part, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream);
	}
	// Functor record: version, axis, count. A count above 65536 is refused, the functor kept.
	std::vector<uint8> functor = writeBytes(s.getFunctor());
	const uint32 huge = 65537;
	// The count starts at byte 13: one byte of version, then three axis floats of 4 bytes. 65537
	// is the first value over the limit.
	std::memcpy(&functor[13], &huge, 4);
	// A copy with known settings is the target, so that the checks after the throw can tell an
	// untouched functor from a half-read one.
	CSpinnerFunctor kept = s.getFunctor();
	EXPECT_THROW(readBytes(kept, functor), EStream);
	EXPECT_EQ(kept.getNumSamples(), 12u);
	EXPECT_EQ(kept.getAxis(), CVector(1, 2, 3));
}

TEST(PSPlaneBasisBlendTest, BlendOfTheNormals)
{
	// The default blend runs from normal (1, 0, 0) to normal (0, 1, 0). The normals are mixed and
	// a basis is built on the result: at 0.5 the normal is (0.7071, 0.7071, 0), and X and Y are
	// the two directions perpendicular to it.
	CPSPlaneBasisBlender b;
	expectBasis(b.get(0.f), CVector(0, 0, 1), CVector(0, -1, 0));
	expectBasis(b.get(1.f), CVector(0, 0, -1), CVector(-1, 0, 0));
	expectBasis(b.get(0.5f), CVector(0, 0, -1), CVector(-0.70710678f, 0.70710678f, 0));
	// The helper axis changes where 1 - |n . I| passes 0.001.
	expectNear(b.get(0.042f).X, CVector(0, 0, 1));
	// The mixed normal is (1 - t, t, 0), normalised. At 0.042 the term is about 0.00096, under the
	// limit, and at 0.043 about 0.00101, over it. X flips its sign between the two, so the blend
	// is not continuous there.
	expectNear(b.get(0.043f).X, CVector(0, 0, -1));
	EXPECT_TRUE(sameBytes(b.getMinValue(), b.get(1.f)));
	EXPECT_TRUE(sameBytes(b.getMaxValue(), b.get(0.f)));
	VXTEST::CAssertCounter asserts;
	// The input is past the end of the blend: one report, but the caller still gets a usable
	// basis, with unit X at right angles to Y. The * between the vectors is the dot product.
	const CPlaneBasis beyond = b.get(1.5f);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_NEAR(beyond.X * beyond.Y, 0.f, 1e-6f);
	EXPECT_NEAR(beyond.X.norm(), 1.f, 1e-6f);

	// The input is multiplied by the cycles, then wrapped. 0.5 gives exactly 1 and stays there, 1
	// gives 2 and wraps to 0, and 0.75 gives 1.5 and wraps to 0.5.
	b.setNbCycles(2.f);
	EXPECT_TRUE(sameBytes(b.getFromInput(0.5f), b.get(1.f)));
	EXPECT_TRUE(sameBytes(b.getFromInput(1.f), b.get(0.f)));
	EXPECT_TRUE(sameBytes(b.getFromInput(0.75f), b.get(0.5f)));
	// With clamping the same 1.5 is held at 1 instead of wrapping.
	b.setClamping(true);
	EXPECT_TRUE(sameBytes(b.getFromInput(0.75f), b.get(1.f)));

	// Opposite normals cancel halfway. There is no direction left to build on, and the result must
	// be zero vectors, not the outcome of a division by zero.
	CPSPlaneBasisBlender opposite(CPlaneBasis(CVector(0, 0, 1)), CPlaneBasis(CVector(0, 0, -1)));
	expectBasis(opposite.get(0.5f), CVector(0, 0, 0), CVector(0, 0, 0));
}

TEST(PSPlaneBasisBlendTest, RecordKeepsTheInput)
{
	CPSPlaneBasisBlender b;
	// The user parameter kind needs its index, which takes the 4 extra bytes in the record. The
	// speed kind is written without one, so the 1 given to it below is lost.
	b.setInput({CPSInputSource::InputUserParam, 3});
	const std::vector<uint8> withIndex = writeBytes(b);
	b.setInput({CPSInputSource::InputSpeed, 1});
	const std::vector<uint8> withoutIndex = writeBytes(b);
	EXPECT_EQ(withIndex.size(), withoutIndex.size() + 4);
	CPSPlaneBasisBlender back;
	// An index of 2 is put in first to see what reading does with it: a record without an index
	// changes the kind and leaves the 2 alone, so the result is neither the written 1 nor 0.
	back.setInput({CPSInputSource::InputDate, 2});
	readBytes(back, withoutIndex);
	EXPECT_EQ(back.getInput(), (CPSInputSource{CPSInputSource::InputSpeed, 2}));
	readBytes(back, withIndex);
	EXPECT_EQ(back.getInput(), (CPSInputSource{CPSInputSource::InputUserParam, 3}));
	EXPECT_EQ(writeBytes(back), withIndex);
	// Version 1 holds the kind only.
	std::vector<uint8> v1 = withoutIndex;
	// Byte 0 is the version. The speed record can be relabelled as version 1 because it already
	// ends after the kind.
	v1[0] = 1;
	back.setInput({CPSInputSource::InputDate, 2});
	readBytes(back, v1);
	EXPECT_EQ(back.getInput(), (CPSInputSource{CPSInputSource::InputSpeed, 2}));
	// The second cut loses one byte of the index, which must not be taken for a record without an
	// index.
	for (size_t cut : {size_t(2), withIndex.size() - 1})
	{
		CPSPlaneBasisBlender part;
		EXPECT_THROW(readBytes(part, std::vector<uint8>(withIndex.begin(), withIndex.begin() + std::ptrdiff_t(cut))),
		             EStream);
	}
}

// Adds nothing to the fixture and gives these tests a suite name of their own. Loc, the located
// whose attributes the schemes read, comes from the base.
class PSPlaneBasisTest : public CPSSchemeFixture
{
};

TEST_F(PSPlaneBasisTest, FollowSpeed)
{
	// 153 is 3 x 3 + 12 x 12, the squared length of the speed (3, 4, 12) once its y is dropped for
	// the XZ plane.
	const float r = float(1.0 / std::sqrt(153.0));
	struct CRow
	{
		CVector Speed;
		CPSPlaneBasisFollowSpeed::TProjectionPlane Plane;
		CVector X, Y;
	};
	// X is the projected speed made unit length and Y is X turned a quarter turn within the plane:
	// (3, 4, 0) has length 5, which gives (0.6, 0.8, 0) and (-0.8, 0.6, 0). In the last two rows
	// nothing is left to normalise, a still particle and a speed square to the plane, and both
	// vectors are zero.
	const CRow rows[] = {
	    {CVector(3, 4, 12), CPSPlaneBasisFollowSpeed::ProjectXY, CVector(0.6f, 0.8f, 0), CVector(-0.8f, 0.6f, 0)},
	    {CVector(3, 4, 12), CPSPlaneBasisFollowSpeed::ProjectXZ, CVector(3 * r, 0, 12 * r), CVector(-12 * r, 0, 3 * r)},
	    {CVector(0, 0, 0), CPSPlaneBasisFollowSpeed::NoProjection, CVector(0, 0, 0), CVector(0, 0, 0)},
	    {CVector(0, 0, 2), CPSPlaneBasisFollowSpeed::ProjectXY, CVector(0, 0, 0), CVector(0, 0, 0)},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Plane);
		Loc->getSpeed()[0] = row.Speed;
		CPSPlaneBasisFollowSpeed f;
		f.setProjectionPlane(row.Plane);
		CPlaneBasis out;
		EXPECT_EQ(f.make(Loc, 0, &out, sizeof out, 1), &out);
		expectBasis(out, row.X, row.Y);
	}
	// Dropping x leaves (0, 4, 12), whose length is the square root of 160, 12.649111.
	const CPlaneBasis yz = CPSPlaneBasisFollowSpeed::projected(CVector(3, 4, 12), CPSPlaneBasisFollowSpeed::ProjectYZ);
	expectBasis(yz, CVector(0, 4.f / 12.649111f, 12.f / 12.649111f), CVector(0, -12.f / 12.649111f, 4.f / 12.649111f));
	// No projection, and every form but make: the basis of the speed as a normal.
	const CPlaneBasis faced(CVector(3, 4, 12));
	Loc->getSpeed()[0] = CVector(3, 4, 12);
	CPSPlaneBasisFollowSpeed f;
	CPlaneBasis out;
	f.make(Loc, 0, &out, sizeof out, 1);
	EXPECT_TRUE(sameBytes(out, faced));
	f.setProjectionPlane(CPSPlaneBasisFollowSpeed::ProjectXY);
	// A stride of 0 puts the four copies on top of one another, so one basis is enough room. The
	// plane set just above has no effect on this form.
	f.make4(Loc, 0, &out, 0, 1);
	EXPECT_TRUE(sameBytes(out, faced));
	EXPECT_TRUE(sameBytes(f.get(Loc, 0), faced));
}

TEST_F(PSPlaneBasisTest, FollowSpeedLayoutsAndSteps)
{
	for (uint32 k = 0; k < 8; ++k)
		Loc->getSpeed()[k] = CVector(1, float(k), 0);
	// A plane is set so that make and the replicating forms give different results, and a mix-up
	// of the two would show.
	CPSPlaneBasisFollowSpeed f;
	f.setProjectionPlane(CPSPlaneBasisFollowSpeed::ProjectXY);
	// The unprojected basis, which is what make4 and makeN must write whatever the plane. The
	// speeds differ from particle to particle, so the value also tells which particle was read.
	auto basisOf = [&](uint32 particle) { return CPlaneBasis(Loc->getSpeed()[particle]); };
	// make4 at stride 24: particle 0 in slots 0-3, particle 1 in slots 4-7.
	std::vector<CPlaneBasis> out(12);
	f.make4(Loc, 0, out.data(), 24, 2);
	for (uint32 s = 0; s < 8; ++s)
		EXPECT_TRUE(sameBytes(out[s], basisOf(s / 4))) << s;
	// Cleared so that values left by make4 cannot pass for the output of makeN. Three copies each
	// put particle 0 in slots 0-2 and particle 1 in slots 3-5.
	out.assign(12, CPlaneBasis());
	f.makeN(Loc, 0, out.data(), 24, 2, 3);
	for (uint32 s = 0; s < 6; ++s)
		EXPECT_TRUE(sameBytes(out[s], basisOf(s / 3))) << s;
	// 0x8000 from 4 first reads particle 2; from 0, particles 0, 0, 1, 1.
	f.make(Loc, 4, out.data(), 24, 1, false, 0x8000);
	EXPECT_TRUE(sameBytes(out[0], CPSPlaneBasisFollowSpeed::projected(CVector(1, 2, 0), f.getProjectionPlane())));
	// Three attributes of four copies fill the 12 slots exactly. The steps of one half read
	// particles 0, 0 and 1, whose groups start at slots 0, 4 and 8.
	f.make4(Loc, 0, out.data(), 24, 3, 0x8000);
	EXPECT_TRUE(sameBytes(out[4], basisOf(0)));
	EXPECT_TRUE(sameBytes(out[8], basisOf(1)));
	// A count of 0 or a single copy: reported, nothing written.
	const CPlaneBasis marker(CVector(1, 1, 1));
	out.assign(12, marker);
	VXTEST::CAssertCounter asserts;
	f.make(Loc, 0, out.data(), 24, 0);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "numAttrib");
	f.makeN(Loc, 0, out.data(), 24, 2, 1);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "nbReplicate > 1");
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_TRUE(sameBytes(out[0], marker));
}

TEST_F(PSPlaneBasisTest, FollowSpeedRecord)
{
	CPSPlaneBasisFollowSpeed f;
	f.setProjectionPlane(CPSPlaneBasisFollowSpeed::ProjectYZ);
	const std::vector<uint8> bytes = writeBytes(f);
	// One byte of version and 4 for the plane.
	EXPECT_EQ(bytes.size(), 5u);
	CPSPlaneBasisFollowSpeed back;
	readBytes(back, bytes);
	EXPECT_EQ(back.getProjectionPlane(), CPSPlaneBasisFollowSpeed::ProjectYZ);
	// A bare version 1 record has no plane. The ProjectYZ read just before must be reset, not
	// kept.
	readBytes(back, {1});
	EXPECT_EQ(back.getProjectionPlane(), CPSPlaneBasisFollowSpeed::NoProjection);
	EXPECT_THROW(readBytes(back, std::vector<uint8>(bytes.begin(), bytes.end() - 1)), EStream);
	// An unknown plane read back: make stops and writes nothing.
	std::vector<uint8> bad = bytes;
	// Byte 1 is the first of the plane field. Reading does not check the value, so the unknown
	// plane is met when make has to choose a projection.
	bad[1] = 9;
	readBytes(back, bad);
	CPlaneBasis out(CVector(1, 1, 1));
	const CPlaneBasis marker = out;
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(back.make(Loc, 0, &out, sizeof out, 1), &out);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_TRUE(sameBytes(out, marker));
}

TEST_F(PSPlaneBasisTest, ClassesByName)
{
	const char* names[] = {"CPSPlaneBasisBlender", "CPSPlaneBasisGradient",    "CPSPlaneBasisMemory",
	                       "CPSPlaneBasisBinOp",   "CPSPlaneBasisFollowSpeed", "CPSBasisSpinner"};
	for (const char* name : names)
	{
		// The registry hands over a new object, which the unique_ptr must own. The dynamic cast
		// checks that the class behind the name really makes plane bases.
		std::unique_ptr<IClassable> object(CClassRegistry::create(name));
		auto* scheme = dynamic_cast<CPSAttribMaker<CPlaneBasis>*>(object.get());
		ASSERT_NE(scheme, nullptr) << name;
		EXPECT_EQ(scheme->getClassName(), name);
		EXPECT_STREQ(scheme->getTypeName(), "CPlaneBasis");
	}
	std::unique_ptr<IClassable> memory(CClassRegistry::create("CPSPlaneBasisMemory"));
	const CPlaneBasis def = static_cast<CPSPlaneBasisMemory*>(memory.get())->getDefaultValue();
	expectBasis(def, CVector(0, 1, 0), CVector(-1, 0, 0));
	std::unique_ptr<IClassable> spinner(CClassRegistry::create("CPSBasisSpinner"));
	EXPECT_EQ(static_cast<CPSBasisSpinner*>(spinner.get())->getFunctor().getNumSamples(), 0u);
	EXPECT_EQ(static_cast<CPSBasisSpinner*>(spinner.get())->getFunctor().getAxis(), CVector(0, 0, 1));
	std::unique_ptr<IClassable> gradient(CClassRegistry::create("CPSPlaneBasisGradient"));
	// Sixteen steps between the two default keys, and one entry for the end.
	EXPECT_EQ(static_cast<CPSPlaneBasisGradient*>(gradient.get())->getFunctor().getTable().size(), 17u);
	VXTEST::CAssertCounter asserts;
	// The create calls above show that the names are already taken, so registering them a second
	// time has to throw.
	EXPECT_THROW(registerPlaneBasisMakers(), ERegisteredClass);
}

TEST_F(PSPlaneBasisTest, GradientAndSpinnerAsCreated)
{
	std::unique_ptr<IClassable> object(CClassRegistry::create("CPSPlaneBasisGradient"));
	auto& g = *static_cast<CPSPlaneBasisGradient*>(object.get());
	const CPlaneBasis first(CVector(1, 0, 0)), second(CVector(0, 1, 0));
	EXPECT_TRUE(sameBytes(g.getFunctor().getValue(0), first));
	EXPECT_TRUE(sameBytes(g.getFunctor().getValue(1), second));
	// Halfway: sample 8 of 16, the basis of the mixed normal.
	EXPECT_TRUE(sameBytes(g.get(0.5f), g.getFunctor().getTable()[8]));
	// The normals are mixed first and the basis is built afterwards. Mixing the X and Y vectors of
	// the two keys would give another result.
	const CPlaneBasis mid(CVector(0.5f, 0.5f, 0));
	expectBasis(g.get(0.5f), mid.X, mid.Y);
	// A key past the last is reported and read from within the table.
	VXTEST::CAssertCounter asserts;
	EXPECT_TRUE(sameBytes(g.getFunctor().getValue(2), second));
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "index < getNumValues()");

	// Four samples about z: a quarter turn per quarter, the start again at 1.
	std::unique_ptr<IClassable> made(CClassRegistry::create("CPSBasisSpinner"));
	auto& s = *static_cast<CPSBasisSpinner*>(made.get());
	// As created it has no samples: the unturned frame, whatever the input.
	CPlaneBasis out[2];
	s.make(Loc, 0, out, sizeof(CPlaneBasis), 2);
	expectBasis(out[1], CVector(0, 1, 0), CVector(-1, 0, 0));
	s.getFunctor().setNumSamples(4);
	const CVector i(0, 1, 0), j(-1, 0, 0);
	// X goes through i, j, -i, -j and Y is a quarter turn ahead, so the Y of one step is the X of
	// the next; the modulo brings the last step back to i.
	const CVector xs[] = {i, j, -i, -j};
	for (uint32 k = 0; k < 4; ++k)
	{
		SCOPED_TRACE(k);
		const CPlaneBasis b = s.get(0.25f * float(k));
		expectBasis(b, xs[k], xs[(k + 1) % 4]);
	}
	EXPECT_TRUE(sameBytes(s.get(1.f), s.getFunctor().getRotations()[4]));
	expectBasis(s.get(1.f), i, j);
	s.setNbCycles(2.f);
	// 0.375 over 2 cycles is 0.75, the third quarter, where X is -j and Y is i.
	expectBasis(s.getFromInput(0.375f), -j, i);
}

// The batch loops on four families, each value checked against the family's own functor at the
// input the loop must prepare.
template <class S> void checkLoops(CPSLocated* loc, S& scheme)
{
	using T = std::decay_t<decltype(scheme.getFunctor()(0.f))>;
	// The reference value: the functor called directly, without cycles, clamping or batch
	// stepping, so that a difference points at the loop around it.
	auto eval = [&](float x) { return scheme.getFunctor()(x); };
	using K = CPSInputSource;
	struct CCase
	{
		K::TInputKind Kind;
		float Input, NbCycles;
		bool Clamp, ForceClamp;
		// What the functor must be handed once the loop has applied the kind, the cycles and the
		// wrap or clamp.
		float X;
		bool Rounded = false; // X is the exact value, compared within float rounding
	};
	// For example 0.5 over 3 cycles is 1.5, which wraps to 0.5 or is clamped to 1. Exactly 1 wraps
	// to 0 here, while getFromInput leaves it at 1. The plain distance kinds use the size of a
	// negative value, -0.3 giving 0.3; the clamped kinds give 1 for it.
	const CCase cases[] = {
	    {K::InputDate, 1.f, 0.5f, false, false, 0.5f},               // direct
	    {K::InputInverseMass, 0.8f, 1.5f, false, false, 0.2f, true}, // 1.2 wraps
	    {K::InputInverseMass, 0.8f, 1.5f, true, false, 1.f},
	    {K::InputInverseMass, 3.f, 1.f, false, true, 1.f},  // forceClamp
	    {K::InputInverseMass, 1.f, 1.f, false, false, 0.f}, // exactly 1 wraps to the first
	    {K::InputInverseMass, 1.25f, 1.f, false, false, 0.25f},
	    {K::InputInverseMass, 0.5f, 3.f, false, false, 0.5f},
	    {K::InputInverseMass, 0.5f, 3.f, true, false, 1.f},
	    {K::InputInverseMass, 0.2f, 3.f, false, false, 0.6f, true},
	    {K::InputInverseMass, -0.25f, 1.f, true, false, -0.25f}, // held below by the functor
	    {K::InputLOD, -0.3f, 1.f, false, false, 0.3f},
	    {K::InputClampedLOD, -0.3f, 1.f, false, false, 1.f},
	    {K::InputSquareLOD, -0.5f, 1.f, false, false, 0.25f},
	    {K::InputClampedSquareLOD, -0.5f, 1.f, false, false, 1.f},
	    {K::InputLOD, 2.f, 1.f, false, false, 1.f},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " input " << c.Input << " cycles " << c.NbCycles);
		scheme.setInput({c.Kind, 0});
		scheme.setNbCycles(c.NbCycles);
		scheme.setClamping(c.Clamp);
		// The same number goes into the time, the inverse mass and the position, so one row format
		// serves the different input kinds.
		loc->getTime()[0] = c.Input;
		loc->getInvMass()[0] = c.Input;
		loc->getPos()[0] = CVector(0, c.Input, 0);
		T one{}, four[4]{};
		auto expected = [&](const T& v) { return c.Rounded ? nearly(v, eval(c.X)) : sameBytes(v, eval(c.X)); };
		scheme.make(loc, 0, &one, sizeof(T), 1, false, 0x10000, c.ForceClamp);
		EXPECT_TRUE(expected(one));
		// make4 is called without forceClamp, so for that row it would wrap the 3 to 0 and not
		// give the expected 1.
		if (!c.ForceClamp)
		{
			scheme.make4(loc, 0, four, sizeof(T), 1);
			for (const T& v : four)
				EXPECT_TRUE(expected(v));
		}
	}
	// The cases leave their last settings behind. From here the inputs are 0 to 0.7 with one
	// cycle, so they reach the functor unchanged and the value shows which particle was read.
	scheme.setNbCycles(1.f);
	scheme.setClamping(false);
	scheme.setInput({K::InputInverseMass, 0});
	for (uint32 k = 0; k < 8; ++k)
		loc->getInvMass()[k] = 0.1f * float(k);
	// 16.16 steps: firstIndex 3 at 0x8000 reads 1, 2, 2, 3, 3; 0x18000 from 0 reads 0, 1, 3, 4, 6.
	const uint32 half[] = {1, 2, 2, 3, 3}, oneAndHalf[] = {0, 1, 3, 4, 6};
	T out[5];
	scheme.make(loc, 3, out, sizeof(T), 5, false, 0x8000);
	for (uint32 i = 0; i < 5; ++i)
		EXPECT_TRUE(sameBytes(out[i], eval(loc->getInvMass()[half[i]]))) << i;
	scheme.make(loc, 0, out, sizeof(T), 5, false, 0x18000);
	for (uint32 i = 0; i < 5; ++i)
		EXPECT_TRUE(sameBytes(out[i], eval(loc->getInvMass()[oneAndHalf[i]]))) << i;
	// Stride 40: the bytes past the value stay; make4 of 2 at stride 32 puts the second at 128.
	std::vector<uint8> slots(2 * 40, 0xcd);
	scheme.make(loc, 1, slots.data(), 40, 2);
	for (uint32 b = sizeof(T); b < 40; ++b)
		EXPECT_EQ(slots[b], 0xcd) << b;
	T second;
	// Copied out rather than read through a cast pointer, since the buffer is made of bytes.
	std::memcpy(&second, &slots[40], sizeof(T));
	EXPECT_TRUE(sameBytes(second, eval(0.2f)));
	std::vector<uint8> quads(8 * 32, 0);
	scheme.make4(loc, 1, quads.data(), 32, 2);
	for (uint32 s = 4; s < 8; ++s)
	{
		std::memcpy(&second, &quads[32 * s], sizeof(T));
		EXPECT_TRUE(sameBytes(second, eval(0.2f))) << s;
	}
	// Two copies each into six slots; a single copy is reported and writes nothing.
	T six[6];
	scheme.makeN(loc, 1, six, sizeof(T), 3, 2);
	for (uint32 s = 0; s < 6; ++s)
		EXPECT_TRUE(sameBytes(six[s], eval(loc->getInvMass()[1 + s / 2]))) << s;
	const T before = six[0];
	VXTEST::CAssertCounter asserts;
	// Particle 4 has another value than the particle 1 in slot 0, so a write would be noticed.
	scheme.makeN(loc, 4, six, sizeof(T), 1, 1);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "nbReplicate > 1");
	EXPECT_TRUE(sameBytes(six[0], before));
	// An unknown kind writes nothing, make still returns dest.
	scheme.setInput({K::TInputKind(10), 0});
	EXPECT_EQ(scheme.make(loc, 0, six, sizeof(T), 1), six);
	EXPECT_TRUE(sameBytes(six[0], before));
}

TEST_F(PSPlaneBasisTest, LoopsOnEachFamily)
{
	{
		SCOPED_TRACE("colour gradient");
		const CRGBA keys[] = {CRGBA(0, 0, 0, 0), CRGBA(255, 128, 64, 32), CRGBA(10, 250, 90, 255)};
		CPSColorGradient s(keys, 3, 32);
		checkLoops(Loc, s);
	}
	{
		SCOPED_TRACE("plane-basis blender");
		// Normals off the axes, so that the bases do not consist of zeros and ones.
		CPSPlaneBasisBlender s(CPlaneBasis(CVector(0.3f, 0.2f, 1)), CPlaneBasis(CVector(1, 0.5f, 0.1f)));
		checkLoops(Loc, s);
	}
	{
		SCOPED_TRACE("plane-basis gradient");
		CPSPlaneBasisGradient s;
		checkLoops(Loc, s);
	}
	{
		SCOPED_TRACE("spinner");
		CPSBasisSpinner s;
		// Without samples the spinner returns one frame for all inputs, and the loop checks would
		// pass whatever input was prepared.
		s.getFunctor().setNumSamples(64);
		checkLoops(Loc, s);
	}
}

TEST_F(PSPlaneBasisTest, ReplicatedGradientEntries)
{
	// 65 entries: x selects entry floor(64 x).
	CPSPlaneBasisGradient g;
	g.getFunctor().setNbStages(64);
	const std::vector<CPlaneBasis>& tab = g.getFunctor().getTable();
	ASSERT_EQ(tab.size(), 65u);
	g.setInput({CPSInputSource::InputInverseMass, 0});
	struct CRow
	{
		float Input, NbCycles;
		bool Clamp;
		uint32 Entry;
	};
	// The last row: 0.9 x 1.5 = 1.35 wraps to 0.35, and 64 x 0.35 = 22.4 selects entry 22. In the
	// fourth, 0.75 x 2 wraps to 0.5 and entry 32; clamped, the same input ends at entry 64.
	const CRow rows[] = {{1.5f, 1.f, true, 64},   {1.f, 1.f, false, 0},   {1.25f, 1.f, false, 16},
	                     {0.75f, 2.f, false, 32}, {0.75f, 2.f, true, 64}, {0.9f, 1.5f, false, 22}};
	for (const CRow& r : rows)
	{
		SCOPED_TRACE(r.Input);
		g.setNbCycles(r.NbCycles);
		g.setClamping(r.Clamp);
		Loc->getInvMass()[0] = r.Input;
		CPlaneBasis out[3];
		g.makeN(Loc, 0, out, sizeof(CPlaneBasis), 1, 3);
		for (const CPlaneBasis& b : out)
			EXPECT_TRUE(sameBytes(b, tab[r.Entry]));
	}
	// Half a cycle on a date of a dying particle: used as it is.
	g.setInput({CPSInputSource::InputDate, 0});
	// With half a cycle the product cannot pass 1 for a date up to 1, so there is nothing to wrap:
	// 1 x 0.5 selects entry 32.
	g.setNbCycles(0.5f);
	g.setClamping(false);
	Loc->getTime()[0] = 1.f;
	CPlaneBasis out[2];
	g.makeN(Loc, 0, out, sizeof(CPlaneBasis), 1, 2);
	EXPECT_TRUE(sameBytes(out[1], tab[32]));
}

} // namespace
} // namespace VX3DTEST
