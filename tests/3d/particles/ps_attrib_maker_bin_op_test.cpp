// Binary-operator schemes: the kernels of each value type, the chunked batches, the particle
// notices through operator trees, copies and records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ps_doubles.h"
#include "ps_record_fixtures.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_attrib_maker_bin_op.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"
#include "vyx/3d/ps_plane_basis_maker.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

// Restores the process-wide MMX flag.
class CMMXFlag
{
public:
	// The old value is saved by the initialiser before the body overwrites it. The destructor puts
	// it back even when a test leaves early.
	explicit CMMXFlag(bool on) : _Saved(MMXAvailable.load()) { MMXAvailable = on; }
	~CMMXFlag() { MMXAvailable = _Saved; }

private:
	bool _Saved;
};

// Gives value Base + i for batch position i and records each batch it was asked for.
class CCountingFloat : public CPSAttribMaker<float>
{
public:
	// One entry per make call, so a test can check how a batch was cut up and where the values
	// were to be written.
	struct CCall
	{
		uint32 First, Count, Stride;
		bool AllowOwnData;
	};
	explicit CCountingFloat(float base = 0.f) : Base(base) {}
	std::string getClassName() override { return "CCountingFloat"; }
	CPSAttribMakerBase* clone() const override { return new CCountingFloat(*this); }
	void serial(IStream&) override {}
	float get(CPSLocated*, uint32 index) override { return Base + float(index); }
	float get(const CPSEmitterState&) override { return Base; }
	// Always fills dest and returns it, even when allowed to return its own data. Callers that use
	// the returned pointer work with either behaviour.
	void* make(CPSLocated*, uint32 first, void* dest, uint32 stride, uint32 count, bool allowOwnData, uint32,
	           bool) const override
	{
		Calls.push_back({first, count, stride, allowOwnData});
		for (uint32 k = 0; k < count; ++k)
		{
			const float v = Base + float(first + k);
			// Copying bytes lets the stride be any number of bytes, with no need for dest to be
			// aligned for a float.
			std::memcpy(static_cast<uint8*>(dest) + size_t(k) * stride, &v, sizeof(float));
		}
		return dest;
	}
	// These two write nothing and only count, because an operator is expected to fetch its
	// arguments through make and do the replication itself.
	void make4(CPSLocated*, uint32, void*, uint32, uint32, uint32) const override { ++Make4s; }
	void makeN(CPSLocated*, uint32, void*, uint32, uint32, uint32, uint32) const override { ++MakeNs; }
	float getMinValue() const override { return Base; }
	float getMaxValue() const override { return Base + 1.f; }
	float Base;
	// Mutable because make, make4 and makeN are const and still have to leave a trace.
	mutable std::vector<CCall> Calls;
	mutable uint32 Make4s = 0, MakeNs = 0;
};

// The operator takes ownership of both arguments, and the caller owns the operator returned.
CPSFloatBinOp* floatOp(TPSBinOp op, CPSAttribMaker<float>* a, CPSAttribMaker<float>* b)
{
	auto* m = new CPSFloatBinOp;
	m->setOp(op);
	m->setArg(0, a);
	m->setArg(1, b);
	return m;
}

class PSBinOpTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		// Records name the classes of the objects in them, so these have to be registered before a
		// test reads a tree back.
		registerSerial3d();
	}
};

TEST(PSBinOpKernelTest, NumbersWrapOrClampAsTheirTypeSays)
{
	// Unsigned subtraction stops at 0 instead of wrapping to a huge count, while addition and
	// multiplication do wrap: 65536 × 65536 is 2 to the power 32, which leaves 0.
	EXPECT_EQ(PSBinOpSubtract(3u, 5u), 0u);
	EXPECT_EQ(PSBinOpAdd(0xffffffffu, 1u), 0u);
	EXPECT_EQ(PSBinOpModulate(65536u, 65536u), 0u);
	EXPECT_EQ(PSBinOpSubtract(sint32(3), sint32(5)), -2);
	// Signed addition wraps to the lowest value. It is spelled as a subtraction because 2147483648
	// does not fit the type of the literal it would negate.
	EXPECT_EQ(PSBinOpAdd(sint32(0x7fffffff), sint32(1)), sint32(-2147483647 - 1));
	EXPECT_EQ(PSBinOpModulate(sint32(65536), sint32(-65536)), 0);
	EXPECT_EQ(PSBinOpSubtract(1.f, 3.f), -2.f);
	EXPECT_EQ(PSBinOpModulate(0.1f, 3.f), 0.1f * 3.f);
}

TEST(PSBinOpKernelTest, ColoursSaturateAlikeInBatchesOnBothPaths)
{
	struct CRow
	{
		uint32 Op;
		CRGBA A, B, Expected;
	};
	// Each channel is handled alone, alpha included. Adding stops at 255 (200 + 100), subtracting
	// stops at 0 (10 - 20), and modulating divides by 256 and cuts: 255 × 255 gives 254, 128 × 128
	// gives 64.
	const CRow rows[] = {
	    {CPSBinOp::add, CRGBA(200, 100, 0, 255), CRGBA(100, 100, 10, 1), CRGBA(255, 200, 10, 255)},
	    {CPSBinOp::subtract, CRGBA(10, 200, 0, 128), CRGBA(20, 100, 5, 64), CRGBA(0, 100, 0, 64)},
	    {CPSBinOp::modulate, CRGBA(255, 255, 128, 255), CRGBA(255, 0, 128, 255), CRGBA(254, 0, 64, 254)},
	};
	for (bool mmx : {false, true})
		for (const CRow& r : rows)
		{
			SCOPED_TRACE(testing::Message() << "op " << r.Op << " mmx " << mmx);
			// Forces one path for this row. Both must match the single-value result, so a colour
			// does not depend on the processor or on whether it was made in a batch.
			CMMXFlag flag(mmx);
			const CRGBA single = r.Op == CPSBinOp::add        ? PSBinOpAdd(r.A, r.B)
			                     : r.Op == CPSBinOp::subtract ? PSBinOpSubtract(r.A, r.B)
			                                                  : PSBinOpModulate(r.A, r.B);
			EXPECT_EQ(single, r.Expected);
			// Five values written three times, 8 bytes apart: the bytes between stay.
			const CRGBA a[5] = {r.A, r.A, r.A, r.A, r.A}, b[5] = {r.B, r.B, r.B, r.B, r.B};
			// 5 values × 3 copies × 2, since a stride of 8 bytes is two colours. Odd slots are the
			// gaps and must keep the filler.
			std::vector<CRGBA> out(30, CRGBA(1, 2, 3, 4));
			PSBinOpBatchN(out.data(), a, b, 8, 5, r.Op, 3);
			for (uint32 k = 0; k < 30; ++k)
				EXPECT_EQ(out[k], k % 2 ? CRGBA(1, 2, 3, 4) : r.Expected) << k;
		}
}

TEST(PSBinOpKernelTest, BatchLayoutsAndIgnoredOperators)
{
	const float a[2] = {1.f, 2.f}, b[2] = {10.f, 20.f};
	float out[24];
	// The filler of -1 is a result none of these operations gives, so a slot that was not written
	// is recognisable.
	std::fill(std::begin(out), std::end(out), -1.f);
	// Four slots a value, 12 bytes apart: floats 0, 3, 6, 9 then 12, 15, 18, 21.
	PSBinOpBatch4(out, a, b, 12, 2, CPSBinOp::add);
	for (uint32 k = 0; k < 24; ++k)
		EXPECT_EQ(out[k], k % 3 ? -1.f : k < 12 ? 11.f : 22.f) << k;
	std::fill(std::begin(out), std::end(out), -1.f);
	PSBinOpBatch(out, a, b, 4, 2, CPSBinOp::subtract);
	// The second argument is taken from the first: 1 - 10 = -9 and 2 - 20 = -18. The third float
	// shows that the batch stops after its count.
	EXPECT_EQ(out[0], -9.f);
	EXPECT_EQ(out[1], -18.f);
	EXPECT_EQ(out[2], -1.f);
	// The kernels write nothing for the two selections or for an unknown operator. Selections have
	// to be dealt with by the maker before it gets to a kernel.
	for (uint32 op : {uint32(CPSBinOp::selectArg1), uint32(CPSBinOp::selectArg2), 7u})
	{
		std::fill(std::begin(out), std::end(out), -1.f);
		PSBinOpBatch(out, a, b, 4, 2, op);
		PSBinOpBatch4(out, a, b, 4, 2, op);
		EXPECT_EQ(out[0], -1.f);
	}
}

TEST(PSBinOpKernelTest, PlaneBasesCompose)
{
	const CPlaneBasis id(CVector(0, 0, 1));
	// Both axes are set by hand so that the basis is exactly the identity, which must leave the
	// other operand unchanged on either side.
	CPlaneBasis identity;
	identity.X = CVector(1, 0, 0);
	identity.Y = CVector(0, 1, 0);
	const CPlaneBasis a(CVector(1, 2, 3));
	EXPECT_EQ(PSBinOpModulate(a, identity), a);
	EXPECT_EQ(PSBinOpModulate(identity, a), a);
	VXTEST::CAssertCounter asserts;
	// Bases have no meaningful sum: the call asserts and returns null axes, so the result is
	// defined even when the assertion does not stop the program.
	const CPlaneBasis sum = PSBinOpAdd(a, id);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(sum.X, CVector(0, 0, 0));
	EXPECT_EQ(sum.Y, CVector(0, 0, 0));
}

TEST_F(PSBinOpTest, BatchesWorkInChunksOf1024)
{
	auto* a = new CCountingFloat(0.f);
	auto* b = new CCountingFloat(100000.f);
	std::unique_ptr<CPSFloatBinOp> m(floatOp(CPSBinOp::add, a, b));
	// One more than a chunk, so the second chunk holds a single value. Starting at 7 shows that
	// the offset is carried into both chunks.
	const uint32 count = 1025, first = 7;
	for (uint32 copies : {1u, 4u, 3u})
	{
		SCOPED_TRACE(copies);
		a->Calls.clear();
		std::vector<float> out(size_t(count) * copies * 2, -1.f);
		if (copies == 1)
			EXPECT_EQ(m->make(nullptr, first, out.data(), 8, count), out.data());
		else if (copies == 4)
			m->make4(nullptr, first, out.data(), 8, count);
		else
			m->makeN(nullptr, first, out.data(), 8, count, copies);
		// Two calls whatever the number of copies: arguments are computed once per value, and only
		// the result is repeated.
		ASSERT_EQ(a->Calls.size(), 2u);
		EXPECT_EQ(a->Calls[0].First, first);
		EXPECT_EQ(a->Calls[0].Count, 1024u);
		EXPECT_EQ(a->Calls[1].First, first + 1024);
		EXPECT_EQ(a->Calls[1].Count, 1u);
		// Arguments are fetched packed, whatever the stride of the destination, and may answer
		// with their own table to spare a copy.
		EXPECT_EQ(a->Calls[1].Stride, sizeof(float));
		EXPECT_TRUE(a->Calls[1].AllowOwnData);
		// The last value lands 1024 × copies slots on, each slot two floats apart.
		const size_t last = size_t(1024) * copies * 2;
		// Both arguments receive position 7 + 1024 = 1031, so the expected sum is 1031 + 101031 =
		// 102062 in each copy.
		for (uint32 r = 0; r < copies; ++r)
			EXPECT_EQ(out[last + 2 * r], 100000.f + 2.f * float(first + 1024)) << r;
		// The gap between two slots is left alone.
		EXPECT_EQ(out[last + 1], -1.f);
		EXPECT_EQ(a->Make4s + a->MakeNs, 0u);
	}
	// count 0 asks nothing.
	a->Calls.clear();
	float none = -1.f;
	EXPECT_EQ(m->make(nullptr, 0, &none, 4, 0), &none);
	EXPECT_TRUE(a->Calls.empty());
	EXPECT_EQ(none, -1.f);
}

TEST_F(PSBinOpTest, SelectForwardsTheWholeCall)
{
	auto* mem = new CPSFloatMemory;
	mem->setScheme(new CPSFloatBlender(1.f, 1.f));
	// The memory becomes an argument before the resize, so the maker's notices size it and fill it
	// with three elements.
	std::unique_ptr<CPSFloatBinOp> m(floatOp(CPSBinOp::selectArg2, new CCountingFloat, mem));
	m->resize(8, 0);
	CPSLocated emitter;
	CPSEmitterState state;
	state.EmitterLocated = &emitter;
	for (int k = 0; k < 3; ++k)
		m->newElement(state);
	float out[3] = {-1.f, -1.f, -1.f};
	// The memory's own table, dest untouched.
	const void* p = m->make(nullptr, 0, out, sizeof(float), 3, true);
	// A selection returns whatever its argument returns, here a pointer to the memory's table. A
	// caller that allows own data must read from the returned pointer, since dest may hold nothing
	// new.
	EXPECT_EQ(p, mem->getMemory().data());
	EXPECT_EQ(out[0], -1.f);
	// Without that permission the values are copied and dest is returned.
	EXPECT_EQ(m->make(nullptr, 0, out, sizeof(float), 3, false), out);
	EXPECT_EQ(out[2], 1.f);
	// add always fills dest.
	m->setOp(CPSBinOp::add);
	// Batch positions 1 and 2 of the counting argument plus the constant 1 give 2 and 3.
	EXPECT_EQ(m->make(nullptr, 1, out, sizeof(float), 2, true), out);
	EXPECT_EQ(out[0], 2.f);
	EXPECT_EQ(out[1], 3.f);
	EXPECT_EQ(m->get(nullptr, 2), 3.f);
	// The bounds are combined from those the arguments declare, 0 to 1 for the double and 1 to 1
	// for the blender. No values are looked at, which is why get can give 3 above a maximum of 2.
	EXPECT_EQ(m->getMinValue(), 1.f);
	EXPECT_EQ(m->getMaxValue(), 2.f);
}

TEST_F(PSBinOpTest, NoticesReachMemoryLeaves)
{
	auto* leaf = new CPSFloatMemory;
	leaf->setScheme(new CPSFloatBlender(5.f, 5.f));
	auto* inner = floatOp(CPSBinOp::modulate, leaf, new CPSFloatBlender);
	// The memory sits two levels down, below a modulate inside an add, so each notice has to be
	// passed on by both operators.
	std::unique_ptr<CPSFloatBinOp> outer(floatOp(CPSBinOp::add, new CPSFloatBlender, inner));
	outer->resize(100, 10);
	EXPECT_EQ(leaf->getMemory().getSize(), 10u);
	EXPECT_EQ(leaf->getMemory().getMaxSize(), 100u);
	CPSLocated emitter;
	CPSEmitterState state;
	state.EmitterLocated = &emitter;
	outer->newElement(state);
	EXPECT_EQ(leaf->getMemory().getSize(), 11u);
	// The new element is appended at index 10 and takes its value from the memory's scheme.
	EXPECT_EQ(leaf->getMemory()[10], 5.f);
	EXPECT_EQ(outer->getSize(), 11u);
	outer->deleteElement(0);
	EXPECT_EQ(leaf->getMemory().getSize(), 10u);

	// setArg sizes a memory to what the maker was told; a blender is left as it is.
	CPSFloatBinOp op;
	op.resize(100, 10);
	auto* mem = new CPSFloatMemory;
	mem->setScheme(new CPSFloatBlender);
	op.setArg(0, mem);
	EXPECT_EQ(mem->getMemory().getSize(), 10u);
	EXPECT_EQ(mem->getMemory().getMaxSize(), 100u);
	op.setArg(1, new CPSFloatBlender);
	// A full maker keeps its count, and the arguments are still told.
	op.resize(2, 2);
	op.newElement(state);
	EXPECT_EQ(op.getSize(), 2u);
	EXPECT_EQ(mem->getMemory().getSize(), 2u);
}

TEST_F(PSBinOpTest, MissingArgumentsAreReportedAndHarmless)
{
	CPSFloatBinOp m;
	m.setOp(CPSBinOp::add);
	m.setArg(0, new CPSFloatBlender(2.f, 2.f));
	VXTEST::CAssertCounter asserts;
	float out[4] = {-1.f, -1.f, -1.f, -1.f};
	EXPECT_EQ(m.make(nullptr, 0, out, 4, 4), out);
	m.make4(nullptr, 0, out, 4, 1);
	m.makeN(nullptr, 0, out, 4, 2, 2);
	EXPECT_EQ(out[0], -1.f);
	EXPECT_EQ(m.get(nullptr, 0), 0.f);
	// make, make4, makeN and get assert once each. dest is returned unwritten and get gives 0, so
	// a half-built operator does not crash its user.
	EXPECT_EQ(asserts.count(), 4u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_Arg[0] && _Arg[1]");
	// Copies and notices skip the missing argument; a slot above 1 is not touched.
	std::unique_ptr<CPSAttribMakerBase> copy(m.clone());
	EXPECT_EQ(static_cast<CPSFloatBinOp*>(copy.get())->getArg(1), nullptr);
	m.newElement(CPSEmitterState());
	m.setArg(2, nullptr);
	EXPECT_EQ(m.getArg(2), nullptr);
	EXPECT_NE(m.getArg(0), nullptr);
	// With the count at 0 the deletion must assert and leave it at 0, since subtracting one from
	// an unsigned zero would wrap to the largest value.
	m.resize(4, 0);
	m.deleteElement(0);
	EXPECT_EQ(m.getSize(), 0u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_Size != 0");
}

TEST_F(PSBinOpTest, PlaneBasesTakeOnlyCompositions)
{
	CPSPlaneBasisBinOp m;
	EXPECT_TRUE(m.supportOp(CPSBinOp::modulate));
	EXPECT_FALSE(m.supportOp(CPSBinOp::add));
	EXPECT_FALSE(m.supportOp(CPSBinOp::subtract));
	VXTEST::CAssertCounter asserts;
	m.setOp(CPSBinOp::add);
	// The assertion only reports: the operator is stored all the same, as getOp shows.
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "supportOp(op)");
	EXPECT_EQ(m.getOp(), CPSBinOp::add);
}

TEST_F(PSBinOpTest, ClonesAreDeep)
{
	std::unique_ptr<CPSFloatBinOp> m(floatOp(CPSBinOp::add, new CPSFloatBlender(1.f, 2.f), new CPSFloatBlender));
	std::unique_ptr<CPSFloatBinOp> copy(static_cast<CPSFloatBinOp*>(m->clone()));
	ASSERT_NE(copy->getArg(0), m->getArg(0));
	// Changing the copy's argument must not show in the source, where position 0 of the blend from
	// 1 to 2 is still 1.
	static_cast<CPSFloatBlender*>(copy->getArg(0))->getFunctor().setValues(7.f, 7.f);
	EXPECT_EQ(m->getArg(0)->get(0.f), 1.f);
	EXPECT_EQ(copy->getOp(), CPSBinOp::add);
}

TEST_F(PSBinOpTest, RecordKeepsTreesAndCounts)
{
	auto* mem = new CPSUIntMemory;
	// A memory two levels down in the tree, with a constant scheme of 3, makes its content easy to
	// recognise after reading.
	mem->setScheme(new CPSUIntBlender(3, 3));
	auto* inner = new CPSUIntBinOp;
	inner->setOp(CPSBinOp::subtract);
	inner->setArg(0, new CPSUIntGradient);
	inner->setArg(1, mem);
	CPSUIntBinOp m;
	m.setOp(CPSBinOp::modulate);
	m.setArg(0, inner);
	m.setArg(1, new CPSUIntBlender(2, 2));
	m.resize(30, 0);
	CPSLocated emitter;
	CPSEmitterState state;
	state.EmitterLocated = &emitter;
	m.newElement(state);
	m.newElement(state);
	// Set to a value other than the default to show that the cycle count is not carried by the
	// record: it reads back as 1.
	m.setNbCycles(3.f);
	const std::vector<uint8> bytes = writeBytes(m);

	CPSUIntBinOp back;
	readBytes(back, bytes);
	EXPECT_EQ(back.getOp(), CPSBinOp::modulate);
	EXPECT_EQ(back.getSize(), 2u);
	EXPECT_EQ(back.getMaxSize(), 30u);
	EXPECT_EQ(back.getNbCycles(), 1.f);
	auto* backInner = dynamic_cast<CPSUIntBinOp*>(back.getArg(0));
	ASSERT_NE(backInner, nullptr);
	EXPECT_EQ(backInner->getOp(), CPSBinOp::subtract);
	auto* backMem = dynamic_cast<CPSUIntMemory*>(backInner->getArg(1));
	ASSERT_NE(backMem, nullptr);
	EXPECT_EQ(backMem->getMemory().getSize(), 2u);
	EXPECT_EQ(backMem->getMemory()[1], 3u);
	EXPECT_EQ(back.getArg(1)->get(0.5f), 2u);
	// Writing the tree that was read gives the same bytes, which also covers parts that are not
	// compared one by one.
	EXPECT_EQ(writeBytes(back), bytes);

	// Cuts near the start, in the middle and one byte short of the end must throw, not leave a
	// tree that looks complete.
	for (size_t cut : {size_t(1), bytes.size() / 2, bytes.size() - 1})
	{
		CPSUIntBinOp part;
		EXPECT_THROW(readBytes(part, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream)
		    << cut;
	}
	// A count above the capacity.
	std::vector<uint8> bad = bytes;
	// Eight bytes from the end is the low byte of the count, so 2 becomes 31 against a capacity of
	// 30.
	bad[bad.size() - 8] = 31;
	CPSUIntBinOp damaged;
	EXPECT_THROW(readBytes(damaged, bad), EStream);
}

TEST_F(PSBinOpTest, DeepTreesAreRefused)
{
	// The two sides of the limit: 16 nested operators can be read, 17 cannot. The limit bounds the
	// recursion a record can cause, and it acts on reading, since both trees are written without
	// complaint.
	for (uint32 depth : {16u, 17u})
	{
		SCOPED_TRACE(depth);
		std::unique_ptr<CPSFloatBinOp> root(floatOp(CPSBinOp::add, new CPSFloatBlender, new CPSFloatBlender));
		CPSFloatBinOp* at = root.get();
		// Starts at 1 because the root is the first level. Each round hangs one more operator in
		// slot 0 of the last, and the root owns the whole chain.
		for (uint32 k = 1; k < depth; ++k)
		{
			CPSFloatBinOp* next = floatOp(CPSBinOp::add, new CPSFloatBlender, new CPSFloatBlender);
			at->setArg(0, next);
			at = next;
		}
		const std::vector<uint8> bytes = writeBytes(*root);
		CPSFloatBinOp back;
		if (depth == 16)
			EXPECT_NO_THROW(readBytes(back, bytes));
		else
			EXPECT_THROW(readBytes(back, bytes), EStream);
	}
}

// Takes its helpers for whole system records from the record fixture, so that operator trees are
// read as part of a system rather than alone.
class PSBinOpRecordTest : public CPSRecordFixture
{
};

// A damaged system record whose schemes are trees: every object read is freed once.
TEST_F(PSBinOpRecordTest, DamagedSystemWithSchemeTrees)
{
	std::unique_ptr<CParticleSystem> ps(makeSampleSystem());
	auto* loc = static_cast<CPSLocated*>(ps->getProcess(0));
	auto* omni = findBound<CPSEmitterOmni>(*loc);
	ASSERT_NE(omni, nullptr);
	const float keys[] = {0.5f, 1.f};
	auto* mem = new CPSFloatMemory;
	// A tree inside a memory, which is itself an argument of the outer tree. A read that fails can
	// thus stop with objects pending at several levels of ownership.
	mem->setScheme(floatOp(CPSBinOp::modulate, new CPSFloatBlender(1.f, 2.f), new CPSFloatGradient(keys, 2, 3)));
	omni->setPeriodScheme(
	    floatOp(CPSBinOp::add, mem, floatOp(CPSBinOp::subtract, new CPSFloatBlender, new CPSFloatBlender(3.f, 4.f))));
	const std::string bytes = writeBinary(ps.get());
	std::unique_ptr<CParticleSystem> back(readBinary(bytes));
	ASSERT_NE(back, nullptr);
	auto* backOmni = findBound<CPSEmitterOmni>(*static_cast<CPSLocated*>(back->getProcess(0)));
	ASSERT_NE(backOmni, nullptr);
	auto* backPeriod = dynamic_cast<CPSFloatBinOp*>(backOmni->getPeriodScheme());
	ASSERT_NE(backPeriod, nullptr);
	auto* backMem = dynamic_cast<CPSFloatMemory*>(backPeriod->getArg(0));
	ASSERT_NE(backMem, nullptr);
	// The memory follows the located's two particles.
	EXPECT_EQ(backMem->getMemory().getSize(), 2u);
	// The first place where the class name occurs marks the start of the scheme trees, so the cuts
	// below fall inside them or in what follows.
	const size_t at = bytes.find("CPSFloatBinOp");
	ASSERT_NE(at, std::string::npos);
	for (size_t cut = at; cut < bytes.size(); cut += 5)
		EXPECT_THROW(delete readBinary(bytes.substr(0, cut)), VXMISC::Exception) << cut;
}

} // namespace
} // namespace VX3DTEST
