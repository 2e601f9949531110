/*
 * Checks how the allocator hands out vertex slots and keeps a hardware mirror of its software
 * buffer. Each test calls init with a capacity for the mirror and then updateDriver before taking
 * slots. Vertices are written to the software buffer and flushed one by one to the mirror, which
 * can be rebuilt from that copy; where no mirror can be used, the software buffer is drawn
 * instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver_null.h"
#include "test_support.h"
#include "vyx/3d/vegetablevb_allocator.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

class VegetableVBAllocator : public testing::Test
{
protected:
	VegetableVBAllocator() { Drv.Caps.VertexProgram = true; }

	// Grows the allocator until it has n slots and answers the slots in the order taken.
	static std::vector<uint32> take(CVegetableVBAllocator& a, uint32 n)
	{
		std::vector<uint32> ids;
		for (uint32 i = 0; i < n; ++i)
			ids.push_back(a.allocateVertex());
		return ids;
	}

	// Changes the software copy first and then flushes that one slot to the mirror, if there is
	// one. Callers put it between lockBuffer and unlockBuffer.
	static void writeVertex(CVegetableVBAllocator& a, uint32 vid, float x)
	{
		CVertexBuffer& vb = a.getSoftwareVertexBuffer();
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		static_cast<float*>(vba.getVertexCoordPointer(vid))[0] = x;
		vba.unlock();
		a.flushVertex(vid);
	}

	// Needs a mirror to read from, so it is used only where the capacity is above 0 and the driver
	// accepts it.
	static float hardX(CVegetableVBAllocator& a, uint32 vid)
	{
		CVertexBufferRead vba;
		a.getHardwareVertexBuffer().lock(vba);
		return static_cast<const float*>(vba.getVertexCoordPointer(vid))[0];
	}

	CDriverNull Drv;
};

} // namespace

TEST_F(VegetableVBAllocator, GrowthStepsStopAtTheHardCapacity)
{
	// Growth adds 1024 slots to 4048, giving 5072 and 6096, unless the capacity cuts it short:
	// 5000 shortens the second step and 2000 the first. Capacity 0 means no mirror and sets no
	// limit.
	struct
	{
		uint32 Capacity;
		std::vector<uint32> Sizes;
	} cases[] = {{5000, {4048, 5000}}, {2000, {2000}}, {0, {4048, 5072, 6096}}};
	for (const auto& c : cases)
	{
		CVegetableVBAllocator a;
		a.init(CVegetableVBAllocator::VBTypeUnlit, c.Capacity);
		a.updateDriver(&Drv);
		uint32 used = 0;
		for (uint32 size : c.Sizes)
		{
			// All slots are in use at this point of each round, so this one call has to grow the
			// buffer.
			const uint32 first = a.allocateVertex();
			// The lowest new slot is on top of the free stack.
			EXPECT_EQ(first, used) << c.Capacity;
			EXPECT_EQ(a.getNumVerticesAllocated(), size) << c.Capacity;
			EXPECT_EQ(a.getSoftwareVertexBuffer().getNumVertices(), size);
			// One slot of this step is already taken by first: for 5000 the second round takes
			// 5000 - 4048 - 1 = 951 more.
			take(a, size - used - 1);
			used = size;
		}
		EXPECT_EQ(a.getNumUserVerticesAllocated(), used);
		EXPECT_EQ(a.isVBHardOk(), c.Capacity > 0);
		// The mirror has its full capacity from the start, while the software buffer grows in
		// steps.
		EXPECT_EQ(a.getHardwareVertexBuffer().getNumVertices(), c.Capacity);
	}
}

TEST_F(VegetableVBAllocator, SlotsAreRecycledAndFreeingTwiceIsRefused)
{
	CVegetableVBAllocator a;
	a.init(CVegetableVBAllocator::VBTypeLighted, 0);
	a.updateDriver(&Drv);
	std::vector<uint32> ids = take(a, 3);
	a.deleteVertex(ids[1]);
	EXPECT_EQ(a.getNumUserVerticesAllocated(), 2u);
	EXPECT_EQ(a.allocateVertex(), ids[1]);
	a.deleteVertex(ids[2]);
	// Declared after the first, valid deletion, so that only the repeated one is counted.
	VXTEST::CAssertCounter asserts;
	a.deleteVertex(ids[2]);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(a.getNumUserVerticesAllocated(), 2u);
	// With a capacity of 0 even a single vertex is too many for the mirror.
	EXPECT_TRUE(a.exceedMaxVertexInBufferHard(1));
}

TEST_F(VegetableVBAllocator, HardMirrorFollowsWritesAndComesBackWhenLost)
{
	CVegetableVBAllocator a;
	a.init(CVegetableVBAllocator::VBTypeUnlit, 5000);
	a.updateDriver(&Drv);
	std::vector<uint32> ids = take(a, 2);
	a.lockBuffer();
	writeVertex(a, ids[0], 3.f);
	writeVertex(a, ids[1], 4.f);
	a.unlockBuffer();
	EXPECT_EQ(hardX(a, ids[1]), 4.f);
	EXPECT_EQ(a.getHardwareVertexBuffer().getName(), "VegetableVB");

	// The same driver with a resident mirror: nothing is rebuilt.
	const CVertexBuffer* before = &a.getHardwareVertexBuffer();
	// Empties the log, so that any driver call found afterwards comes from the second
	// updateDriver.
	Drv.clearLogs();
	a.updateDriver(&Drv);
	EXPECT_TRUE(Drv.getCallLog().empty());
	EXPECT_EQ(before, &a.getHardwareVertexBuffer());

	// Lost: rebuilt and filled from the software copy.
	a.getHardwareVertexBuffer().setLocation(CVertexBuffer::NotResident);
	a.updateDriver(&Drv);
	EXPECT_TRUE(a.isVBHardOk());
	EXPECT_TRUE(a.getHardwareVertexBuffer().isResident());
	EXPECT_EQ(hardX(a, ids[0]), 3.f);
	EXPECT_EQ(hardX(a, ids[1]), 4.f);
}

TEST_F(VegetableVBAllocator, WithoutHardwareTheSoftwareBufferIsDrawn)
{
	struct
	{
		// Each row rules out the mirror for one reason: no capacity, a driver without hardware
		// buffers, or one that is slow to unlock them.
		uint32 Capacity;
		bool VBHard, SlowUnlock;
	} cases[] = {{0, true, false}, {5000, false, false}, {5000, true, true}};
	for (const auto& c : cases)
	{
		// Declared before the allocator, so that it is destroyed after it.
		CDriverNull drv;
		drv.Caps.VertexProgram = true;
		drv.Caps.VBHard = c.VBHard;
		drv.Caps.SlowVBHardUnlock = c.SlowUnlock;
		CVegetableVBAllocator a;
		a.init(CVegetableVBAllocator::VBTypeUnlit, c.Capacity);
		a.updateDriver(&drv);
		const uint32 id = a.allocateVertex();
		// Locking, writing and flushing must work the same way when there is no mirror to fill.
		a.lockBuffer();
		writeVertex(a, id, 1.f);
		a.unlockBuffer();
		EXPECT_FALSE(a.isVBHardOk());
		EXPECT_EQ(a.getHardwareVertexBuffer().getNumVertices(), 0u);
		a.activate();
		EXPECT_EQ(drv.getActiveVertexBuffer(), &a.getSoftwareVertexBuffer());
	}
}
