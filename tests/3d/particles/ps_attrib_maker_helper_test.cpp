// The functor-driven scheme template: input choice and its record, the batch dispatch over the
// located's arrays and source steps, the loops' preparation of the input, and single values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ps_doubles.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_attrib_maker_helper.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

// The prepared input itself, with a marker of one byte in its record.
struct CIdentityFunc
{
	float operator()(float x) const { return x; }
	// The byte is a local set on every call, so writing emits 0xab and reading consumes one byte
	// and drops it. It shows where the functor's part sits in the scheme's record.
	void serial(IStream& f)
	{
		uint8 marker = 0xab;
		f.serial(marker);
	}
};

// A sampled table read at floor(float(last index × x)), held within the table.
struct CTableFunc
{
	std::vector<float> Tab{10.f, 20.f};
	float operator()(float x) const
	{
		// The product is rounded to float before the floor. With the two default entries, x =
		// 0.999 gives 0 and reads 10, while x = 1 gives 1 and reads 20, so the last entry answers
		// to the exact end alone.
		const float at = std::floor(float(float(Tab.size() - 1) * x));
		const size_t index = at <= 0.f ? 0 : std::min(size_t(at), Tab.size() - 1);
		return Tab[index];
	}
	void serial(IStream&) {}
};

template <class F> class CTestMaker : public CPSAttribMakerT<float, F>
{
public:
	CTestMaker() : CPSAttribMakerT<float, F>(1.f) {}
	std::string getClassName() override { return "CTestMaker"; }
	CPSAttribMakerBase* clone() const override { return new CTestMaker(*this); }
};

class PSAttribMakerTTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		Ps.attach(Loc);
		// Room for sixteen particles, of which ten are created below. Index 10 is therefore within
		// the capacity but beyond the living particles.
		Loc->resize(16);
		Loc->setLastForever();
		for (uint32 k = 0; k < 10; ++k)
		{
			// Every attribute differs from one particle to the next, so a wrong index shows up as
			// a wrong value. Particle 3 has y = 3, speed 0.15, inverse mass 0.31 and date 0.15.
			Loc->newElement(CVector(0, float(k), 0), CVector(0, 0, 0.05f * float(k)));
			Loc->getInvMass()[k] = 0.01f + 0.1f * float(k);
			Loc->getTime()[k] = 0.05f * float(k);
		}
		Ps.setSysMat(&Sys);
		Ps.setViewMatrix(CMatrix());
		// With the default view matrix and a distance of 10, a particle's level of detail is its y
		// / 10, which raw() computes as a dot product with (0, 0.1, 0).
		Ps.setMaxViewDist(10.f);
		Ps.setUserParam(2, 0.25f);
	}
	// Dying particles or lasting ones, with the fixture's dates.
	void setForever(bool forever)
	{
		if (forever)
			Loc->setLastForever();
		else
			Loc->setInitialLife(10.f);
		// The dates are written again after the change of mode, so values a test has altered go
		// back to 0.05 × k.
		for (uint32 k = 0; k < 10; ++k)
			Loc->getTime()[k] = 0.05f * float(k);
	}
	void TearDown() override
	{
		// Sys is declared after Ps and so is destroyed before it. Clearing the pointer here keeps
		// the system from holding the address of a dead matrix.
		Ps.setSysMat(nullptr);
		CPSFixture::TearDown();
	}
	// The raw input of particle p for the kind.
	float raw(CPSInputSource::TInputKind kind, uint32 p)
	{
		const float t = Loc->getPos()[p] * CVector(0, 0.1f, 0);
		switch (kind)
		{
			case CPSInputSource::InputDate:
				return Loc->getTime()[p];
			case CPSInputSource::InputPosition:
				return Loc->getPos()[p].norm();
			case CPSInputSource::InputInverseMass:
				return Loc->getInvMass()[p];
			case CPSInputSource::InputSpeed:
				return Loc->getSpeed()[p].norm();
			case CPSInputSource::InputUserParam:
				return 0.25f;
			case CPSInputSource::InputLOD:
				// The plain kinds take the distance on both sides of the viewer: y = -3 gives 0.3,
				// like y = 3. The clamped kinds treat the back differently and have no case here.
				return std::min(std::fabs(t), 1.f);
			case CPSInputSource::InputSquareLOD:
				return std::min(t * t, 1.f);
			default:
				// Outside the range of the inputs handled above, so a kind added to a test without
				// a case here fails its comparison.
				return -1.f;
		}
	}

	CParticleSystem Ps;
	CPSLocated* Loc = new CPSLocated;
	CMatrix Sys;
};

TEST_F(PSAttribMakerTTest, DispatchReadsTheParticlesOfTheStep)
{
	CTestMaker<CIdentityFunc> m;
	// The rows go up to particle 6, whose inverse mass is 0.61. All inputs stay below 1, so no
	// wrap hides which particle was read.
	m.setInput({CPSInputSource::InputInverseMass, 0});
	struct CRow
	{
		uint32 Step, First, Count;
		std::vector<uint32> Particles;
	};
	// The particle read for output k is ((First + k) × Step) >> 16. The start is scaled too: at
	// half a step from 3 the positions are 1.5, 2, 2.5, 3 and 3.5, which read 1, 2, 2, 3, 3.
	const CRow rows[] = {
	    {65536, 3, 2, {3, 4}},     {32768, 4, 4, {2, 2, 3, 3}}, {32768, 3, 5, {1, 2, 2, 3, 3}},
	    {131072, 1, 3, {2, 4, 6}}, {65536, 0, 0, {}},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Step);
		// Eight slots, more than the longest row fills, so a write past Count overwrites a -7 and
		// is caught. The row with a count of 0 must leave them all.
		std::vector<float> out(8, -7.f);
		// The flag true lets a scheme answer with a table of its own in place of the buffer. This
		// scheme computes its values, so it must fill and return the caller's buffer.
		EXPECT_EQ(m.make(Loc, row.First, out.data(), sizeof(float), row.Count, true, row.Step), out.data());
		for (size_t k = 0; k < out.size(); ++k)
			EXPECT_FLOAT_EQ(out[k], k < row.Particles.size() ? Loc->getInvMass()[row.Particles[k]] : -7.f) << k;
	}
	// A null located writes nothing.
	VXTEST::CAssertCounter asserts;
	float v = -7.f;
	m.make(nullptr, 0, &v, 4, 1);
	m.makeN(nullptr, 0, &v, 4, 1, 2);
	EXPECT_EQ(v, -7.f);
	EXPECT_EQ(asserts.count(), 2u);
}

TEST_F(PSAttribMakerTTest, LevelOfDetailInputs)
{
	// t = y / 10 for a viewer at the origin looking along y.
	Loc->getPos()[0] = CVector(0, -2, 0);
	Loc->getPos()[1] = CVector(0, 15, 0);
	Loc->getPos()[2] = CVector(0, 5, 0);
	struct CRow
	{
		CPSInputSource::TInputKind Kind;
		float Behind, Far, Half;
	};
	// The positions give t = -0.2, 1.5 and 0.5. Plain kinds use the magnitude behind the viewer,
	// 0.2 or its square 0.04, while the clamped kinds give 1 there. Ahead, both stop at 1.
	const CRow rows[] = {
	    {CPSInputSource::InputLOD, 0.2f, 1.f, 0.5f},
	    {CPSInputSource::InputSquareLOD, 0.04f, 1.f, 0.25f},
	    {CPSInputSource::InputClampedLOD, 1.f, 1.f, 0.5f},
	    {CPSInputSource::InputClampedSquareLOD, 1.f, 1.f, 0.25f},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Kind);
		CTestMaker<CIdentityFunc> m;
		m.setInput({row.Kind, 0});
		// A step of 65537 is not the unit step, yet it reads the same particles: positions 0,
		// 65537 and 131074 shifted by 16 give 0, 1 and 2. The stepped loops must therefore agree
		// with the plain one.
		for (uint32 step : {65536u, 65537u})
		{
			float out[3];
			m.make(Loc, 0, out, sizeof(float), 3, false, step);
			EXPECT_NEAR(out[0], row.Behind, 1e-6f);
			EXPECT_NEAR(out[1], row.Far, 1e-6f);
			EXPECT_NEAR(out[2], row.Half, 1e-6f);
		}
	}
}

TEST_F(PSAttribMakerTTest, LoopsMatchAScalarReference)
{
	const CPSInputSource::TInputKind kinds[] = {CPSInputSource::InputDate,        CPSInputSource::InputPosition,
	                                            CPSInputSource::InputInverseMass, CPSInputSource::InputSpeed,
	                                            CPSInputSource::InputUserParam,   CPSInputSource::InputLOD,
	                                            CPSInputSource::InputSquareLOD};
	// The stride of 8 leaves four bytes after each float, which the loops must not touch.
	// Particles 2 to 5 are read at the full step, and 1, 1, 2, 2 at half a step.
	const uint32 first = 2, count = 4, stride = 8;
	for (bool lastForever : {true, false})
		for (CPSInputSource::TInputKind kind : kinds)
			for (uint32 step : {65536u, 32768u})
				for (float nbCycles : {1.f, 0.5f, 3.f})
					for (bool clamp : {false, true})
						for (uint32 copies : {1u, 4u, 3u})
						{
							SCOPED_TRACE(testing::Message()
							             << "kind " << kind << " step " << step << " cycles " << nbCycles << " clamp "
							             << clamp << " copies " << copies << " forever " << lastForever);
							setForever(lastForever);
							CTestMaker<CIdentityFunc> m;
							m.setInput({kind, 2});
							m.setNbCycles(nbCycles);
							m.setClamping(clamp);
							// The filler 0xcd marks untouched bytes, and the eight extra ones at
							// the end catch a write beyond the last copy.
							std::vector<uint8> out(stride * count * copies + 8, 0xcd);
							if (copies == 1)
								m.make(Loc, first, out.data(), stride, count, false, step);
							else if (copies == 4)
								m.make4(Loc, first, out.data(), stride, count, step);
							else
								m.makeN(Loc, first, out.data(), stride, count, copies, step);
							// These inputs have no upper bound of 1. The date joins them for
							// particles that last forever, since it then is no longer a fraction
							// of a life.
							const bool mayExceed = kind == CPSInputSource::InputPosition ||
							                       kind == CPSInputSource::InputInverseMass ||
							                       kind == CPSInputSource::InputSpeed ||
							                       (kind == CPSInputSource::InputDate && lastForever);
							// An input within [0, 1] with at most one cycle cannot pass 1, so it
							// goes to the functor as it is. That keeps an exact 1 from being
							// wrapped to 0.
							const bool reduce = nbCycles > 1.f || mayExceed;
							for (uint32 k = 0; k < count; ++k)
							{
								const uint32 p = step == 65536 ? first + k : ((first + k) * step) >> 16;
								const float u = raw(kind, p) * nbCycles;
								// Particle 5 by position at half a cycle gives u = 2.5: clamped it
								// is 1, wrapped it is 0.5. A whole number wraps to 0, so u = 1
								// becomes 0 here.
								const float expected = !reduce ? u
								                       : clamp ? std::min(u, 1.f)
								                               : std::fabs(u - std::trunc(u));
								for (uint32 c = 0; c < copies; ++c)
								{
									// The copies of one particle lie side by side before those of
									// the next. With four copies, copy 2 of the second value is
									// slot 6, at byte 48.
									const uint8* slot = out.data() + (k * copies + c) * stride;
									float got;
									std::memcpy(&got, slot, sizeof(float));
									EXPECT_FLOAT_EQ(got, expected) << k << " " << c;
									// The bytes of the stride beyond the value are left alone.
									for (uint32 b = sizeof(float); b < stride; ++b)
										EXPECT_EQ(slot[b], 0xcd);
								}
							}
							EXPECT_EQ(out.back(), 0xcd);
						}
}

TEST_F(PSAttribMakerTTest, PreparationOfTheInputAtItsEnds)
{
	CTestMaker<CTableFunc> m;
	m.setInput({CPSInputSource::InputDate, 0});
	setForever(false);
	Loc->getTime()[0] = 0.f;
	Loc->getTime()[1] = 0.999f;
	Loc->getTime()[2] = 1.f;
	float out[3];
	// Dying particles have dates within [0, 1], so nothing is reduced and the date 1 reaches the
	// last entry of the table.
	m.make(Loc, 0, out, sizeof(float), 3);
	EXPECT_EQ(out[0], 10.f);
	EXPECT_EQ(out[1], 10.f);
	EXPECT_EQ(out[2], 20.f);
	// When the input may leave [0, 1], 1 wraps to the first entry; forced clamping keeps it.
	Loc->setLastForever();
	m.make(Loc, 0, out, sizeof(float), 3);
	EXPECT_EQ(out[2], 10.f);
	// The last argument forces clamping for this call, although the scheme's own setting is still
	// to wrap.
	m.make(Loc, 0, out, sizeof(float), 3, false, 65536, true);
	EXPECT_EQ(out[2], 20.f);
	// make4 at a stride of 12: particle 1 at 48, 60, 72, 84.
	std::vector<uint8> quads(12 * 8, 0);
	m.make4(Loc, 0, quads.data(), 12, 2);
	for (uint32 off : {48u, 60u, 72u, 84u})
	{
		float v;
		std::memcpy(&v, quads.data() + off, 4);
		EXPECT_EQ(v, 10.f) << off;
	}
	// Random inputs stay within [0, 1].
	CTestMaker<CIdentityFunc> r;
	r.setInput({CPSInputSource::InputRandom, 0});
	r.setClamping(true);
	float draws[64];
	r.make(Loc, 0, draws, sizeof(float), 10);
	for (uint32 k = 0; k < 10; ++k)
		EXPECT_TRUE(draws[k] >= 0.f && draws[k] <= 1.f);
	// makeN needs at least two copies.
	VXTEST::CAssertCounter asserts;
	// A value no table entry has, so the check below shows that the refused call wrote nothing.
	out[0] = -1.f;
	m.makeN(Loc, 0, out, sizeof(float), 1, 1);
	EXPECT_EQ(out[0], -1.f);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "nbReplicate > 1");
}

TEST_F(PSAttribMakerTTest, SingleValueFromAnInput)
{
	CTestMaker<CTableFunc> m;
	m.getFunctor().Tab = {0.f, 1.f, 2.f, 3.f, 4.f};
	m.setNbCycles(2.f);
	m.setClamping(true);
	// Two cycles turn 0.75 into 1.5. Clamping gives 1 and the fifth entry; wrapping gives 0.5 and
	// floor(4 × 0.5) = 2, the third.
	EXPECT_EQ(m.getFromInput(0.75f), 4.f);
	m.setClamping(false);
	EXPECT_EQ(m.getFromInput(0.75f), 2.f);
	// 0.5 × 2 is exactly 1 and stays 1: for single values the wrap begins above 1. The batch loops
	// differ, as they turn 1 into 0 when they reduce.
	EXPECT_EQ(m.getFromInput(0.5f), 4.f);
	m.setNbCycles(1.f);
	EXPECT_EQ(m.getFromInput(1.5f), 2.f);
	EXPECT_EQ(m.getFromInput(1.f), 4.f);
}

TEST_F(PSAttribMakerTTest, SingleValuesOfParticles)
{
	// An identity functor over [0, 1] shows the prepared input.
	CTestMaker<CIdentityFunc> m;
	{
		VXTEST::CAssertCounter asserts;
		EXPECT_FLOAT_EQ(m.get(0.5f), 0.5f);
		// An input out of range raises the assertion but is still handed to the functor unchanged,
		// neither wrapped nor clamped.
		EXPECT_FLOAT_EQ(m.get(1.5f), 1.5f);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "input >= 0.f && input <= 1.f");
	}
	setForever(false);
	Loc->getTime()[3] = 0.75f;
	Loc->getTime()[4] = 0.5f;
	m.setNbCycles(2.f);
	EXPECT_FLOAT_EQ(m.get(Loc, 3), 0.5f);
	// The prepared input is exactly 1 and is kept, where particle 3 with 1.5 wraps to 0.5.
	EXPECT_FLOAT_EQ(m.get(Loc, 4), 1.f);
	m.setClamping(true);
	EXPECT_FLOAT_EQ(m.get(Loc, 3), 1.f);
	m.setClamping(false);
	m.setNbCycles(1.f);
	// The LOD kinds: d = y / 10, t as the batch loops prepare it, then the cycles.
	struct CRow
	{
		CPSInputSource::TInputKind Kind;
		float Y, Cycles;
		bool Clamp;
		float Expected;
	};
	// The distance is limited to 1 before the cycles multiply it. At y = 7.5 with two cycles, 0.75
	// becomes 1.5, which wraps to 0.5 or clamps to 1.
	const CRow rows[] = {
	    {CPSInputSource::InputLOD, -3, 1, false, 0.3f},
	    {CPSInputSource::InputClampedLOD, -3, 1, false, 1.f},
	    {CPSInputSource::InputLOD, 7.5f, 2, false, 0.5f},
	    {CPSInputSource::InputLOD, 7.5f, 2, true, 1.f},
	    {CPSInputSource::InputSquareLOD, -20, 1, false, 1.f}, // t = 1, x = 1
	    {CPSInputSource::InputSquareLOD, -20, 1, true, 1.f},
	    {CPSInputSource::InputClampedLOD, -5, 2, false, 0.f}, // t = 1, x = 2 wraps
	    {CPSInputSource::InputClampedLOD, 12, 1, false, 1.f},
	    {CPSInputSource::InputClampedSquareLOD, -5, 2, false, 0.f},
	    {CPSInputSource::InputClampedSquareLOD, 5, 1, false, 0.25f},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(testing::Message() << row.Kind << " " << row.Y);
		CTestMaker<CIdentityFunc> lod;
		lod.setInput({row.Kind, 0});
		lod.setNbCycles(row.Cycles);
		lod.setClamping(row.Clamp);
		Loc->getPos()[5] = CVector(0, row.Y, 0);
		EXPECT_NEAR(lod.get(Loc, 5), row.Expected, 1e-6f);
		// The same values must come from a state holding just the position and the located,
		// without a particle index.
		CPSEmitterState at;
		at.EmitterLocated = Loc;
		at.Position = Loc->getPos()[5];
		EXPECT_NEAR(lod.get(at), row.Expected, 1e-6f);
	}
	// From an emitter's state: its position, and the user parameter of its system.
	CPSEmitterState state;
	// The state carries no user parameter itself; the value 0.25 set in SetUp is reached through
	// the located and its system.
	state.EmitterLocated = Loc;
	state.Position = CVector(0, 0.25f, 0);
	m.setInput({CPSInputSource::InputPosition, 0});
	EXPECT_FLOAT_EQ(m.get(state), 0.25f);
	m.setInput({CPSInputSource::InputUserParam, 2});
	EXPECT_FLOAT_EQ(m.get(state), 0.25f);
	// Random draws are used as they are.
	m.setInput({CPSInputSource::InputRandom, 0});
	m.setNbCycles(3.f);
	m.setClamping(true);
	for (int k = 0; k < 8; ++k)
	{
		const float r = m.get(Loc, 0);
		EXPECT_TRUE(r >= 0.f && r <= 1.f);
	}
	// A null located or an index beyond its particles gives the default value.
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(m.get(nullptr, 0), 0.f);
	EXPECT_EQ(m.get(Loc, 10), 0.f);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PSAttribMakerTTest, Record)
{
	CTestMaker<CIdentityFunc> m;
	EXPECT_TRUE(m.hasInputChoice() && m.supportsClamping());
	EXPECT_EQ(m.getInput().Kind, CPSInputSource::InputDate);
	EXPECT_FALSE(m.getClamping());
	m.setInput({CPSInputSource::InputUserParam, 2});
	m.setClamping(true);
	const std::vector<uint8> user = writeBytes(m);
	// The version 2 comes first, the cycle count 1.f lies at bytes 2 to 5, then the functor's
	// 0xab, the kind 5 and the index 2 as four little-endian bytes each, and the clamping flag
	// last.
	EXPECT_EQ(user, (std::vector<uint8>{2, 1, 0, 0, 0x80, 0x3f, 0xab, 5, 0, 0, 0, 2, 0, 0, 0, 1}));
	CTestMaker<CIdentityFunc> back;
	readBytes(back, user);
	EXPECT_EQ(back.getInput(), (CPSInputSource{CPSInputSource::InputUserParam, 2}));
	EXPECT_TRUE(back.getClamping());
	// Other kinds hold no index.
	m.setInput({CPSInputSource::InputSpeed, 2});
	EXPECT_EQ(writeBytes(m), (std::vector<uint8>{2, 1, 0, 0, 0x80, 0x3f, 0xab, 3, 0, 0, 0, 1}));
	// Version 1 sets the kind only.
	CTestMaker<CIdentityFunc> old;
	old.setInput({CPSInputSource::InputDate, 3});
	// A version 1 record has no index even for a user parameter: the clamping flag follows the
	// kind at once. The index 3 set beforehand must survive the read.
	readBytes(old, {1, 1, 0, 0, 0x80, 0x3f, 0xab, 5, 0, 0, 0, 0});
	EXPECT_EQ(old.getInput(), (CPSInputSource{CPSInputSource::InputUserParam, 3}));
	// Damaged: an unknown kind, a fifth user parameter, cut short.
	EXPECT_THROW(readBytes(old, {2, 1, 0, 0, 0x80, 0x3f, 0xab, 10, 0, 0, 0, 0}), EStream);
	EXPECT_THROW(readBytes(old, {2, 1, 0, 0, 0x80, 0x3f, 0xab, 5, 0, 0, 0, 4, 0, 0, 0, 0}), EStream);
	// Every shorter prefix has to throw, wherever the cut falls: in the version, the functor's
	// byte, the index or the final flag.
	for (size_t cut = 0; cut < user.size(); ++cut)
		EXPECT_THROW(readBytes(old, std::vector<uint8>(user.begin(), user.begin() + std::ptrdiff_t(cut))), EStream)
		    << cut;
}

} // namespace
} // namespace VX3DTEST
