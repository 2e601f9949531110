// Integer gradients: their sampling, lookups, copies and records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_int.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

TEST(PSIntGradientTest, DefaultGradientLookups)
{
	for (int type = 0; type < 2; ++type)
	{
		SCOPED_TRACE(type);
		std::unique_ptr<IClassable> object(type ? static_cast<IClassable*>(new CPSUIntGradient)
		                                        : static_cast<IClassable*>(new CPSIntGradient));
		// Widening to int64_t lets one table of expected values serve both the signed and the
		// unsigned gradient. Each cast relies on type matching the class created above.
		auto value = [&](float x) -> int64_t
		{
			if (type)
				return static_cast<CPSUIntGradient*>(object.get())->get(x);
			return static_cast<CPSIntGradient*>(object.get())->get(x);
		};
		const float inputs[] = {0.f, 0.25f, 0.5f, 0.95f, 1.f};
		// Lookups round down over the default range of 0 to 10: 0.25 falls at 2.5 and gives 2,
		// 0.95 falls at 9.5 and gives 9. Only an input of 1 reaches the last value.
		const int64_t expected[] = {0, 2, 5, 9, 10};
		for (size_t k = 0; k < 5; ++k)
			EXPECT_EQ(value(inputs[k]), expected[k]) << inputs[k];
	}
	CPSIntGradient g;
	EXPECT_EQ(g.getMinValue(), 0);
	EXPECT_EQ(g.getMaxValue(), 10);
	g.setNbCycles(2.f);
	// With two cycles, 0.5 lands exactly on 1 and gives the last value instead of wrapping to the
	// first. 0.75 becomes 1.5, which wraps to 0.5 and gives 5; clamped, it stops at 1 and gives
	// 10.
	EXPECT_EQ(g.getFromInput(0.5f), 10);
	EXPECT_EQ(g.getFromInput(0.75f), 5);
	g.setClamping(true);
	EXPECT_EQ(g.getFromInput(0.75f), 10);
}

TEST(PSIntGradientTest, KeysWithTheTopBitSet)
{
	const uint32 keys[] = {0u, 4000000000u};
	CPSUIntGradient u(keys, 2, 2);
	EXPECT_EQ(u.getFunctor().getTable(), std::vector<uint32>({0u, 2000000000u, 4000000000u}));
	EXPECT_EQ(u.getMinValue(), 0u);
	EXPECT_EQ(u.getMaxValue(), 4000000000u);
	// The same 32 bits as 4000000000, read as signed (4000000000 - 2^32). The gradient now
	// descends, so the midpoint is negative and the last key is the minimum.
	const sint32 signedKeys[] = {0, sint32(-294967296)};
	CPSIntGradient s(signedKeys, 2, 2);
	EXPECT_EQ(s.getFunctor().getTable(), std::vector<sint32>({0, -147483648, -294967296}));
	EXPECT_EQ(s.getMinValue(), -294967296);
	EXPECT_EQ(s.getMaxValue(), 0);

	std::unique_ptr<CPSUIntGradient> copy(static_cast<CPSUIntGradient*>(u.clone()));
	const uint32 other[] = {1u, 2u};
	// Refilling the clone must leave the source's three entries alone, which fails if the two
	// share a table.
	copy->getFunctor().setValues(other, 2, 1);
	EXPECT_EQ(u.getFunctor().getTable().size(), 3u);
	EXPECT_EQ(copy->getFunctor().getTable(), std::vector<uint32>({1u, 2u}));
}

// The sampling of every integer gradient; the range covers every key, the last one included.
TEST(PSIntGradientTest, Sampling)
{
	struct CRow
	{
		std::vector<sint32> Keys;
		uint32 Stages;
		std::vector<sint32> Table;
		sint32 Min, Max;
	};
	// A table holds (keys - 1) * stages + 1 entries, so three keys with 2 stages give 5. Fractions
	// drop toward zero on both sides: -10 over 3 stages gives -3 and -6, not -4 and -7.
	const CRow rows[] = {
	    {{0, 100}, 4, {0, 25, 50, 75, 100}, 0, 100}, {{10, -10, 30}, 2, {10, 0, -10, 10, 30}, -10, 30},
	    {{0, 10}, 3, {0, 3, 6, 10}, 0, 10},          {{0, -10}, 3, {0, -3, -6, -10}, -10, 0},
	    {{4, -1, 8}, 1, {4, -1, 8}, -1, 8},
	};
	for (const CRow& r : rows)
	{
		std::vector<sint32> table;
		// 1234 lies above every key, so a maximum merged with the incoming value instead of
		// replacing it would show.
		sint32 mn = 1234, mx = 1234;
		computeGradient(r.Keys.data(), uint32(r.Keys.size()), r.Stages, table, mn, mx);
		EXPECT_EQ(table, r.Table);
		EXPECT_EQ(mn, r.Min);
		EXPECT_EQ(mx, r.Max);
	}
	const uint32 keys[] = {0u, 4000000000u};
	std::vector<uint32> table;
	uint32 mn = 0, mx = 0;
	computeGradient(keys, 2, 2, table, mn, mx);
	EXPECT_EQ(table, std::vector<uint32>({0u, 2000000000u, 4000000000u}));
	EXPECT_EQ(mx, 4000000000u);
}

TEST(PSIntGradientTest, RecordRoundTrip)
{
	const uint32 keys[] = {3u, 4000000000u, 7u};
	CPSUIntGradient g(keys, 3, 5, 2.5f);
	g.setInput({CPSInputSource::InputUserParam, 1});
	g.setClamping(true);
	const std::vector<uint8> bytes = writeBytes(g);
	CPSUIntGradient back;
	readBytes(back, bytes);
	EXPECT_EQ(back.getFunctor().getTable(), g.getFunctor().getTable());
	EXPECT_EQ(back.getFunctor().getNumStages(), 5u);
	EXPECT_EQ(back.getNbCycles(), 2.5f);
	EXPECT_EQ(back.getInput(), (CPSInputSource{CPSInputSource::InputUserParam, 1}));
	EXPECT_TRUE(back.getClamping());
	// Writing the reloaded gradient again also compares whatever the record holds beyond the
	// getters checked above.
	EXPECT_EQ(writeBytes(back), bytes);
	for (size_t cut : {size_t(4), bytes.size() - 1})
	{
		// A new object for each cut, so nothing left by one failed read reaches the next.
		CPSUIntGradient part;
		EXPECT_THROW(readBytes(part, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream);
	}
}

} // namespace
} // namespace VX3DTEST
