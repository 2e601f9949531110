/*
 * Drives a vertex stream manager on a null driver and checks which buffer each use lands in. A use
 * runs lock, unlock, activate and swapVBHard in that order, and on a ring a full use moves the
 * current index on by one. The tests cover refused counts, a ring of eight buffers, the single
 * volatile buffer and the colour order, setting the driver's Caps before they call init.
 */
#include <gtest/gtest.h>

#include "driver_null.h"
#include "test_support.h"
#include "vyx/3d/vertex_stream_manager.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

class VertexStreamManager : public ::testing::Test
{
protected:
	void SetUp() override
	{
		drv = new CDriverNull;
		ASSERT_TRUE(drv->init(0, nullptr));
		ASSERT_TRUE(drv->setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
	}
	void TearDown() override
	{
		// The manager goes first, while the driver its buffers were made for still exists.
		manager.release();
		EXPECT_TRUE(drv->release());
	}

	// One full use of the current buffer: lock, write count positions, unlock, activate, swap.
	void cycle(uint32 count)
	{
		auto* p = static_cast<float*>(manager.lock());
		ASSERT_NE(p, nullptr);
		// Vertex i starts at float i x size / 4: with 32-byte vertices, vertex 2 starts at p[16].
		// Only its first float is written.
		for (uint32 i = 0; i < count; ++i)
			p[i * manager.getVertexSize() / sizeof(float)] = float(i);
		manager.unlock(count);
		manager.activate();
		manager.swapVBHard();
	}

	CSmartPtr<CDriverNull> drv;
	CVertexStreamManager manager;
};

TEST_F(VertexStreamManager, ZeroCountsLeaveItUnset)
{
	// One count is zero in each pair; either alone must leave the manager uninitialised.
	for (auto [vertices, buffers] : {std::pair<uint32, uint32>{0, 8}, {100, 0}})
	{
		manager.init(drv, CVertexBuffer::PositionFlag, vertices, buffers, "Empty", true);
		EXPECT_FALSE(manager.isInitOk());
		EXPECT_EQ(manager.getNumVB(), 0u);
	}
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(manager.lock(), nullptr);
	EXPECT_GE(asserts.count(), 1u);
}

TEST_F(VertexStreamManager, RingWrapsAndNamesItsBuffers)
{
	// With the capability off, the true passed to init cannot select the volatile buffer.
	drv->Caps.VolatileVB = false;
	const uint32 format = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	manager.init(drv, format, 5000, 8, "MRMSkinVB", true);
	ASSERT_TRUE(manager.isInitOk());
	EXPECT_FALSE(manager.supportVolatileVB());
	EXPECT_EQ(manager.getVertexFormat(), format);
	// Three floats of position, three of normal and two of texture coordinates: 12 + 12 + 8 bytes.
	EXPECT_EQ(manager.getVertexSize(), 32u);
	EXPECT_EQ(manager.getMaxVertices(), 5000u);
	for (uint32 i = 0; i < 8; ++i)
	{
		const CVertexBuffer& vb = manager.getVB(i);
		EXPECT_EQ(vb.getName(), "MRMSkinVB" + std::to_string(i));
		EXPECT_EQ(vb.getNumVertices(), 5000u);
		EXPECT_EQ(vb.getPreferredMemory(), CVertexBuffer::AGPPreferred);
		for (uint32 stage = 0; stage < 8; ++stage)
			EXPECT_EQ(vb.getUVRouting()[stage], 0);
	}
	for (uint32 i = 0; i < 8; ++i)
	{
		EXPECT_EQ(manager.getCurrentVB(), i);
		cycle(3);
		EXPECT_EQ(drv->getActiveVertexBuffer(), &manager.getVB(i));
	}
	EXPECT_EQ(manager.getCurrentVB(), 0u); // the ninth use is buffer 0 again
	cycle(3);
	EXPECT_EQ(manager.getCurrentVB(), 1u);
}

TEST_F(VertexStreamManager, VolatileBufferKeepsTheIndex)
{
	manager.init(drv, CVertexBuffer::PositionFlag, 3000, 8, "ShadowSkinVB", true);
	ASSERT_TRUE(manager.supportVolatileVB());
	EXPECT_EQ(manager.getVBVolatile().getName(), "ShadowSkinVBVolatile");
	EXPECT_EQ(manager.getVBVolatile().getPreferredMemory(), CVertexBuffer::AGPVolatile);
	cycle(10);
	cycle(10);
	// Two full uses leave the index at 0, where a ring would stand at 2.
	EXPECT_EQ(manager.getCurrentVB(), 0u);
	EXPECT_EQ(drv->getActiveVertexBuffer(), &manager.getVBVolatile());

	// Not allowed by the caller: the ring.
	manager.init(drv, CVertexBuffer::PositionFlag, 3000, 8, "CLodManagerVB", false);
	EXPECT_FALSE(manager.supportVolatileVB());
}

TEST_F(VertexStreamManager, ColourOrderFollowsTheDriverAndMisuseAsserts)
{
	drv->Caps.VolatileVB = false;
	const uint32 format = CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag;
	for (uint32 colourFormat : {0u, 1u})
	{
		drv->Caps.VertexColorFormat = colourFormat;
		manager.init(drv, format, 16, 2, "CLodManagerVB", false);
		manager.lock();
		manager.unlock(4);
		manager.activate();
		EXPECT_EQ(manager.isBRGA(), colourFormat == 1);
		manager.swapVBHard();
	}
	VXTEST::CAssertCounter asserts;
	manager.lock();
	manager.lock(); // a second lock before swapVBHard
	EXPECT_EQ(asserts.count(), 1u);
	// Closes the lock still open, so that TearDown releases an unlocked manager.
	manager.unlock(0);
	manager.swapVBHard();
}

} // namespace
