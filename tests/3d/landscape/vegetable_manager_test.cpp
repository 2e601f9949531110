/*
 * Checks how the vegetable manager places instances in render passes and buffers, sorts blended
 * triangles, builds vertex programs and keeps its lists. The fixture owns a null driver, a manager
 * with tiny hard buffers, one clip block and one sort block; its group() runs the full sequence of
 * create, reserve, compile, lock, add and unlock. Tests then read vertices, indices and list roots
 * back through the manager. Because one quad of 4 vertices fits the hard capacity of 6 and two do
 * not, a second instance is enough to force the move to soft mode.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver_null.h"
#include "removed_at_end.h"
#include "test_support.h"
#include "vegetable_fixture.h"
#include "vyx/3d/vegetable_manager.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::makeVegetableQuad;

namespace
{

// Records the program constants in the order they are sent.
class CConstantDriver : public CDriverNull
{
public:
	// One entry per call, holding its first index: a matrix adds a single entry however many
	// constants it fills.
	std::vector<uint32> Order;
	void setProgramConstant1f(uint32 kind, uint32 index, float f0) override
	{
		Order.push_back(index);
		// Passed on as well, so the values can still be read back with getProgramConstant.
		CDriverNull::setProgramConstant1f(kind, index, f0);
	}
	void setProgramConstant3f(uint32 kind, uint32 index, const CVector& v) override
	{
		Order.push_back(index);
		CDriverNull::setProgramConstant3f(kind, index, v);
	}
	void setProgramConstant3f(uint32 kind, uint32 index, float f0, float f1, float f2) override
	{
		Order.push_back(index);
		CDriverNull::setProgramConstant3f(kind, index, f0, f1, f2);
	}
	void setProgramConstant4f(uint32 kind, uint32 index, const CVector& v, float f3) override
	{
		Order.push_back(index);
		CDriverNull::setProgramConstant4f(kind, index, v, f3);
	}
	void setProgramConstant4f(uint32 kind, uint32 index, float f0, float f1, float f2, float f3) override
	{
		Order.push_back(index);
		CDriverNull::setProgramConstant4f(kind, index, f0, f1, f2, f3);
	}
	void setProgramConstantMatrix(uint32 kind, uint32 index, uint32 matrix, uint32 transform) override
	{
		Order.push_back(index);
		CDriverNull::setProgramConstantMatrix(kind, index, matrix, transform);
	}
};

class VegetableManager : public testing::Test
{
protected:
	// Hard capacities of 6 vertices: one quad fits, a second does not.
	VegetableManager() : Mgr(6, 6, 20, 60.f)
	{
		VXTEST::ensureVegetableContext();
		// Must be set before updateDriver, where the manager builds its vertex programs for this
		// driver.
		Drv.Caps.VertexProgram = true;
		Mgr.updateDriver(&Drv);
		Clip = Mgr.createClipBlock();
		Sort = Mgr.createSortBlock(Clip, CVector(0, 0, 0), 1.f);
	}
	~VegetableManager() override
	{
		// Children go before parents: groups, then the sort block, then the clip block.
		for (CVegetableInstanceGroup* ig : Igs)
			Mgr.deleteIg(ig);
		Mgr.deleteSortBlock(Sort);
		Mgr.deleteClipBlock(Clip);
	}

	// A group holding one instance of each shape at each position.
	CVegetableInstanceGroup* group(const std::vector<CVegetableShape*>& shapes, const std::vector<CVector>& at,
	                               TVegetableWater water = WaterAbove, float freq = 1.f)
	{
		CVegetableInstanceGroup* ig = Mgr.createIg(Sort);
		Igs.push_back(ig);
		CVegetableInstanceGroupReserve reserve;
		for (CVegetableShape* s : shapes)
			Mgr.reserveIgAddInstances(reserve, s, water, uint32(at.size()));
		Mgr.reserveIgCompile(ig, reserve);
		Mgr.lockBuffers();
		for (CVegetableShape* s : shapes)
			for (const CVector& p : at)
			{
				CMatrix m;
				m.setPos(p);
				CVegetableUV8 uv;
				uv.U = 10;
				uv.V = 20;
				Mgr.addInstance(ig, s, m, CRGBAF(0.5f, 0.5f, 0.5f, 1), CRGBAF(1, 1, 1, 1), 1.f, 0.25f, freq, 30.f,
				                water, uv);
			}
		Mgr.unlockBuffers();
		return ig;
	}

	void deleteGroup(CVegetableInstanceGroup* ig)
	{
		Mgr.deleteIg(ig);
		// Keeps the destructor from deleting the group again. The group must be in Igs, as erasing
		// the end iterator is undefined.
		Igs.erase(std::find(Igs.begin(), Igs.end(), ig));
	}

	// Value number `value` of vertex vid in the pass's allocator, as floats.
	const float* vertexValue(uint32 pass, bool hard, uint32 vid, CVertexBuffer::TValue value)
	{
		CVertexBuffer& vb = Mgr.getVBAllocatorForRdrPassAndVBHardMode(pass, hard).getSoftwareVertexBuffer();
		// The lock taken here stays held after the return, which keeps the returned pointer
		// usable. It ends with the next call or an explicit Read.unlock(), so a pointer from an
		// earlier call must not be used after a new one.
		Read.unlock();
		vb.lock(Read);
		return reinterpret_cast<const float*>(static_cast<const uint8*>(Read.getVertexCoordPointer(vid)) +
		                                      vb.getValueOffEx(value));
	}

	CDriverNull Drv;
	CVegetableManager Mgr;
	CVegetableClipBlock* Clip;
	CVegetableSortBlock* Sort;
	std::vector<CVegetableInstanceGroup*> Igs;
	CVertexBufferRead Read;
};

} // namespace

TEST_F(VegetableManager, RenderPassComesFromTheShapeAndTheWater)
{
	// Sorting needs a double-sided blended shape that does not intersect the water; single-sided
	// blending falls back to the plain pass. Precomputed lighting sends a lit shape to an unlit
	// pass, as its colours are already final.
	struct
	{
		bool Lighted, Precomputed, Double, Alpha;
		TVegetableWater Water;
		uint32 Pass;
	} cases[] = {
	    {true, true, true, true, WaterAbove, VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT},
	    {true, true, true, true, WaterUnder, VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT},
	    {true, true, true, true, WaterIntersect, VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED},
	    {true, false, false, true, WaterAbove, VX3D_VEGETABLE_RDRPASS_LIGHTED},
	    {true, false, true, false, WaterAbove, VX3D_VEGETABLE_RDRPASS_LIGHTED_2SIDED},
	    {false, false, false, true, WaterAbove, VX3D_VEGETABLE_RDRPASS_UNLIT},
	    {true, true, false, true, WaterAbove, VX3D_VEGETABLE_RDRPASS_UNLIT},
	};
	for (const auto& c : cases)
	{
		CVegetableShape s = makeVegetableQuad(c.Lighted, c.Precomputed, c.Double, false);
		// Set after the build, which drops single-sided blending.
		s.AlphaBlend = c.Alpha;
		bool lighted, doubleSided, zsort, destLighted, precompute;
		EXPECT_EQ(Mgr.getRdrPassInfoForShape(&s, c.Water, lighted, doubleSided, zsort, destLighted, precompute),
		          c.Pass);
		// The precomputed flag counts only together with lighting.
		EXPECT_EQ(precompute, c.Lighted && c.Precomputed);
		EXPECT_EQ(CVegetableManager::doubleSidedRdrPass(c.Pass), c.Double);
	}
	// The lit, precomputed, blended shape above water is sorted, and lit on the processor.
	CVegetableShape s = makeVegetableQuad(true, true, true, true);
	CVegetableInstanceGroup* ig = group({&s}, {CVector(0, 0, 0)});
	const CVegetableRdrPass& p4 = ig->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT);
	EXPECT_EQ(p4.NTriangles, 2u);
	// Although the pass itself is unlit, its instance counts as lighted, because its colours have
	// to be rewritten when the light changes. That is also why the group enters the ring below.
	EXPECT_EQ(p4.NLightedInstances, 1u);
	EXPECT_TRUE(ig->hasZSortPassInstances());
	EXPECT_TRUE(Sort->isDirty());
	EXPECT_EQ(Mgr.getULRootIg(), ig);
	EXPECT_EQ(Mgr.getLightUpdateTotalVertices(), 4u);
	// Blend term of the z-sort pass.
	EXPECT_FLOAT_EQ(
	    vertexValue(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT, true, p4.Vertices[0], CVertexBuffer::TexCoord1)[3], 3.f);
}

TEST_F(VegetableManager, ClipBlockIsRenderedWhileItHoldsGroups)
{
	// A clip block without groups waits in the idle list. The first group moves it to the active
	// list and deleting the last one moves it back.
	EXPECT_EQ(Mgr.getActiveClipBlockList().size(), 0);
	EXPECT_EQ(Mgr.getIdleClipBlockList().size(), 1);
	CVegetableInstanceGroup* a = Mgr.createIg(Sort);
	CVegetableInstanceGroup* b = Mgr.createIg(Sort);
	EXPECT_EQ(Mgr.getActiveClipBlockList().Root, Clip);
	EXPECT_EQ(Clip->getNumIgs(), 2u);
	Mgr.deleteIg(a);
	EXPECT_EQ(Mgr.getActiveClipBlockList().size(), 1);
	Mgr.deleteIg(b);
	EXPECT_EQ(Mgr.getActiveClipBlockList().size(), 0);
	EXPECT_EQ(Mgr.getIdleClipBlockList().Root, Clip);
	// Null objects are ignored; a sort block holding a group cannot go.
	Mgr.deleteIg(nullptr);
	Mgr.deleteSortBlock(nullptr);
	Mgr.deleteClipBlock(nullptr);
	VXTEST::CAssertCounter asserts;
	// The clip block still holds the sort block, so it is refused with one assert and stays in the
	// idle list. The destructor can then delete both in the right order.
	Mgr.deleteClipBlock(Clip);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(Mgr.getIdleClipBlockList().Root, Clip);
}

TEST_F(VegetableManager, AddingPastTheHardCapacityMovesThePassToSoftMode)
{
	CVegetableShape unlit = makeVegetableQuad(false, false, false, false);
	// Two instances in one group: the second does not fit the 6 hard vertices.
	CVegetableInstanceGroup* ig = group({&unlit}, {CVector(1, 0, 0), CVector(5, 0, 0)});
	const CVegetableRdrPass& p2 = ig->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT);
	EXPECT_FALSE(p2.HardMode);
	EXPECT_EQ(p2.TriangleIndices.getFormat(), CIndexBuffer::Indices32);
	EXPECT_EQ(p2.NVertices, 8u);
	// The 4 vertices of the first instance were given back to the hard allocator when they moved.
	EXPECT_EQ(
	    Mgr.getVBAllocatorForRdrPassAndVBHardMode(VX3D_VEGETABLE_RDRPASS_UNLIT, true).getNumUserVerticesAllocated(),
	    0u);
	// Every vertex kept its place, and the indices point at the new slots.
	EXPECT_FLOAT_EQ(vertexValue(VX3D_VEGETABLE_RDRPASS_UNLIT, false, p2.Vertices[1], CVertexBuffer::TexCoord2)[0], 1.f);
	EXPECT_FLOAT_EQ(vertexValue(VX3D_VEGETABLE_RDRPASS_UNLIT, false, p2.Vertices[1], CVertexBuffer::Position)[0], 1.f);
	EXPECT_FLOAT_EQ(vertexValue(VX3D_VEGETABLE_RDRPASS_UNLIT, false, p2.Vertices[5], CVertexBuffer::TexCoord2)[0], 5.f);
	CIndexBufferRead iba;
	p2.TriangleIndices.lock(iba);
	// Two instances of two triangles make 12 indices. Local indices number the group's own
	// vertices and survive the move; the drawn indices are looked up again through Vertices.
	for (uint32 k = 0; k < 12; ++k)
		EXPECT_EQ(static_cast<const uint32*>(iba.getPtr())[k], p2.Vertices[p2.TriangleLocalIndices[k]]);
	iba.unlock();

	// The z-sort pass: the whole sort block leaves hard mode.
	CVegetableShape sorted = makeVegetableQuad(false, false, true, true);
	CVegetableInstanceGroup* first = group({&sorted}, {CVector(0, 1, 0)});
	EXPECT_TRUE(first->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT).HardMode);
	// All groups of a sort block are drawn from one sorted index array, so their vertices have to
	// live in the same buffer. The second group therefore takes the first one along.
	CVegetableInstanceGroup* second = group({&sorted}, {CVector(0, -1, 0)});
	EXPECT_FALSE(Sort->ZSortHardMode);
	EXPECT_FALSE(first->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT).HardMode);
	EXPECT_FALSE(second->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT).HardMode);
	Sort->updateSortBlock();
	EXPECT_EQ(Sort->getSortedTriangleArray().getFormat(), CIndexBuffer::Indices32);
	// Two groups of two triangles give 12 indices, stored once for each of the 8 view directions:
	// 96.
	EXPECT_EQ(Sort->getSortedTriangleArray().getNumIndexes(), 8u * 12u);
	// A group created later in this sort block starts soft.
	CVegetableInstanceGroup* third = Mgr.createIg(Sort);
	EXPECT_FALSE(third->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT).HardMode);
	Mgr.deleteIg(third);
}

TEST_F(VegetableManager, BendFrequencyIsRoundedToSixteenths)
{
	CVegetableShape unlit = makeVegetableQuad(false, false, true, false);
	// 1.03 x 16 = 16.48 rounds to 16, giving 1; 1.04 x 16 = 16.64 rounds to 17, giving 1.0625.
	// Sixteenths are exact in binary, so the results can be compared with EXPECT_EQ.
	for (auto [in, out] : {std::pair<float, float>{1.03f, 1.f}, {1.04f, 1.0625f}})
	{
		CVegetableInstanceGroup* ig = group({&unlit}, {CVector(0, 0, 0)}, WaterAbove, in);
		const CVegetableRdrPass& p = ig->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED);
		const float* tc1 =
		    vertexValue(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED, p.HardMode, p.Vertices[0], CVertexBuffer::TexCoord1);
		EXPECT_EQ(tc1[2], out) << in;
		EXPECT_EQ(tc1[1], 0.25f);
		// Releases the lock left by vertexValue before the group's vertices are given back.
		Read.unlock();
		deleteGroup(ig);
	}
}

TEST_F(VegetableManager, SortBlockKeepsEightBackToFrontOrders)
{
	CVegetableShape sorted = makeVegetableQuad(false, false, true, true);
	// Instance A at y = +3, B at y = -3, in one group: A's triangles come first.
	CVegetableInstanceGroup* ig = group({&sorted}, {CVector(0, 3, 0), CVector(0, -3, 0)});
	Sort->updateSortBlock();
	EXPECT_FALSE(Sort->isDirty());
	ASSERT_EQ(Sort->getNTriangles(), 4u);
	const CVegetableRdrPass& p4 = ig->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT);
	// The first four vertices belong to instance A, as instances are added in the order of their
	// positions.
	const std::vector<uint32> a(p4.Vertices.begin(), p4.Vertices.begin() + 4);
	// Tells whether quadrant q's list starts with a triangle of A, which is then the farthest one
	// in that direction. The index width depends on the buffer mode, so both formats are read.
	auto firstTriangleIsA = [&](uint q)
	{
		CIndexBufferRead iba;
		Sort->getSortedTriangleArray().lock(iba);
		const uint32 i = Sort->getSortedTriangleIndex(q);
		const uint32 first = iba.getFormat() == CIndexBuffer::Indices16 ? static_cast<const uint16*>(iba.getPtr())[i]
		                                                                : static_cast<const uint32*>(iba.getPtr())[i];
		return std::find(a.begin(), a.end(), first) != a.end();
	};
	// Quadrant 0 looks along +y, quadrant 4 along -y.
	EXPECT_TRUE(firstTriangleIsA(0));
	EXPECT_FALSE(firstTriangleIsA(4));
	// Quadrant lists follow one another, each with 4 triangles x 3 indices = 12, so quadrant 4
	// starts at 48.
	EXPECT_EQ(Sort->getSortedTriangleIndex(4), 4u * 12u);
	// 2048 per radius along the quadrant's direction.
	EXPECT_EQ(ig->getTriangleQuadrantOrder(0, 0), 6144);
	// A third of a radius along this direction: 2048 / 3 = 682.67, cut to 682.
	EXPECT_EQ(ig->getTriangleQuadrantOrder(6, 0), 682);

	// Nothing changed: a second rebuild leaves the lists as they are.
	Sort->updateSortBlock();
	EXPECT_EQ(Sort->getNTriangles(), 4u);
	// No z-sorted triangle left: an empty sorted buffer.
	deleteGroup(ig);
	// Removing sorted triangles also marks the block. Without that, the old lists would go on
	// pointing at freed vertices.
	EXPECT_TRUE(Sort->isDirty());
	Sort->updateSortBlock();
	EXPECT_EQ(Sort->getNTriangles(), 0u);
	EXPECT_EQ(Sort->getSortedTriangleArray().getNumIndexes(), 0u);

	// Sort values beyond 16 radii saturate.
	CVegetableShape far = makeVegetableQuad(false, false, true, true);
	CVegetableInstanceGroup* g = group({&far}, {CVector(0, 100, 0)});
	// 100 x 2048 = 204800 does not fit 16 signed bits. Wrapping would put far triangles in the
	// wrong place, so both ends are clamped.
	EXPECT_EQ(g->getTriangleQuadrantOrder(0, 0), 32767);
	EXPECT_EQ(g->getTriangleQuadrantOrder(4, 0), -32768);
}

TEST_F(VegetableManager, ASortBlockTakesNoMoreTrianglesThanItNumbers)
{
	// A blended strip of 20000 triangles: three instances fit the block's 65535, a fourth does not.
	std::vector<CVector> strip;
	// x alternates between 0 and 1 while z climbs by 0.001 every second vertex, a zigzag in which
	// each vertex after the second adds a triangle: 20002 - 2 = 20000.
	for (int i = 0; i < 20002; ++i)
		strip.emplace_back(float(i & 1), 0.f, float(i / 2) * 0.001f);
	VX3D::CVegetableShapeBuild b = VXTEST::makeVegetableBuild(strip, false);
	b.Lighted = false;
	b.DoubleSided = true;
	b.AlphaBlend = true;
	CVegetableShape blended;
	blended.build(b);
	ASSERT_EQ(blended.getNumIndices(), 60000u);
	// The limit has to hold both inside one group of four instances and across four groups of one.
	for (bool oneGroup : {false, true})
	{
		VXTEST::CAssertCounter asserts;
		std::vector<CVegetableInstanceGroup*> made;
		if (oneGroup)
			made.push_back(group({&blended}, {CVector(0, 0, 0), CVector(1, 0, 0), CVector(2, 0, 0), CVector(3, 0, 0)}));
		else
			for (int i = 0; i < 4; ++i)
				made.push_back(group({&blended}, {CVector(float(i), 0, 0)}));
		Sort->updateSortBlock();
		// Going over the limit is an expected case: the instance is left out without an assert.
		EXPECT_EQ(asserts.count(), 0u) << oneGroup;
		// 3 x 20000 = 60000 fits, while a fourth instance would make 80000.
		EXPECT_EQ(Sort->getNTriangles(), 60000u) << oneGroup;
		EXPECT_EQ(Sort->getSortedTriangleArray().getNumIndexes(), 8u * 180000u) << oneGroup;
		if (!oneGroup)
		{
			// The group that came too late still exists, but its pass is empty.
			EXPECT_EQ(made[3]->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT).NTriangles, 0u);
		}
		// Empties the sort block, so the second round starts again from zero triangles.
		for (CVegetableInstanceGroup* ig : made)
			deleteGroup(ig);
	}
}

TEST_F(VegetableManager, ProgramsAreNamedByPassAndFog)
{
	ASSERT_TRUE(Mgr.getVertexProgram(1, true));
	auto name = [this](uint32 pass, bool fog) { return Mgr.getVertexProgram(pass, fog)->getSource(0)->DisplayName; };
	// Passes 0 and 1 share the lighted program, as being double-sided does not change the name.
	EXPECT_EQ(name(1, true), "vyxvp/Veget/Bend/Lighted/Fog");
	EXPECT_EQ(name(0, false), "vyxvp/Veget/Bend/Lighted");
	EXPECT_EQ(name(4, false), "vyxvp/Veget/FastBend/UnlitAlphaBlend");
	EXPECT_EQ(name(2, true), "vyxvp/Veget/FastBend/Unlit/Fog");
	for (uint32 pass = 0; pass < VX3D_VEGETABLE_NRDRPASS; ++pass)
		for (bool fog : {false, true})
		{
			const std::string text = Mgr.getVertexProgram(pass, fog)->getSource(0)->SourceCopy;
			// Searching backwards from position 0 can match only there, which makes this a test of
			// the prefix.
			EXPECT_EQ(text.rfind("!!VP1.0", 0), 0u);
			EXPECT_EQ(text.substr(text.size() - 5), "\nEND\n");
			// The fog output is written by the fog variants only.
			EXPECT_EQ(text.find("FOGC") != std::string::npos, fog);
		}
	// The same driver again keeps the programs; another one rebuilds them.
	CVertexProgramVeget* before = Mgr.getVertexProgram(3, false);
	Mgr.updateDriver(&Drv);
	EXPECT_EQ(Mgr.getVertexProgram(3, false), before);

	CConstantDriver drv;
	drv.Caps.VertexProgram = true;
	Mgr.updateDriver(&drv);
	CVertexProgramVeget* vp = Mgr.getVertexProgram(1, true);
	ASSERT_TRUE(static_cast<IDriver&>(drv).activeVertexProgram(vp));
	Mgr.setActiveVertexProgram(vp);
	Mgr.setWind(CVector(0, 2, 5), 1.f, 2.f, 1.5f);
	// The vertical part of the wind is dropped and the rest normalized: (0, 2, 5) becomes (0, 1,
	// 0). The bend minimum of 1.5 is limited to 1.
	EXPECT_EQ(Mgr.getWindDir(), CVector(0, 1, 0));
	EXPECT_EQ(Mgr.getWindBendMin(), 1.f);
	// Drops what earlier calls sent, so the order below belongs to this one setup.
	drv.Order.clear();
	Mgr.setupVertexProgramConstants(&drv, true);
	// One call for index 0, twelve single constants and a table of 64.
	ASSERT_EQ(drv.Order.size(), 1u + 12u + 64u);
	EXPECT_EQ(drv.Order[0], 0u);
	EXPECT_TRUE(drv.isProgramConstantFog(0, 6));
	for (uint32 i = 0; i < 64; ++i)
		EXPECT_EQ(drv.Order[drv.Order.size() - 64 + i], 32 + i);
	EXPECT_EQ(drv.getProgramConstant(0, 8), CVector4(0, 1, 0.5f, 2));
	EXPECT_EQ(drv.getProgramConstant(0, 23), CVector4(64, 0, 0, 0));
	EXPECT_EQ(drv.getProgramConstant(0, 10).w, 0.f);
	// Bend minimum 1: no wind amplitude left in c[17].z.
	EXPECT_EQ(drv.getProgramConstant(0, 17).z, 0.f);
	// The manager outlives the local driver, so it lets go of the active program and returns to
	// the fixture's driver before drv is destroyed.
	Mgr.setActiveVertexProgram(nullptr);
	Mgr.updateDriver(&Drv);
}

TEST_F(VegetableManager, FailedShapesAreTriedAgain)
{
	const std::string path = (VXTEST::workDir() / "manager_retry.veget").string();
	const std::string bad = (VXTEST::workDir() / "manager_bad.veget").string();
	const VXTEST::CRemovedAtEnd gone{{path, bad}};
	// The file does not exist yet. The failure must not be remembered, or the load after writing
	// it would also give null.
	EXPECT_EQ(Mgr.getVegetableShape(path), nullptr);
	EXPECT_EQ(Mgr.getNumShapes(), 0u);
	CVegetableShape s = makeVegetableQuad(true, false, false, false);
	VXTEST::writeVegetableShape(s, "manager_retry.veget");
	CVegetableShape* loaded = Mgr.getVegetableShape(path);
	ASSERT_NE(loaded, nullptr);
	EXPECT_TRUE(loaded->Lighted);
	// A shape that did load is kept: the second request returns the same object.
	EXPECT_EQ(Mgr.getVegetableShape(path), loaded);

	// A damaged file is refused too, with a warning, not a throw.
	{
		COFile f;
		ASSERT_TRUE(f.open(bad));
		uint8 junk[5] = {1, 'X', 'Y', 'Z', '_'};
		f.serialBuffer(junk, 5);
	}
	EXPECT_EQ(Mgr.getVegetableShape(bad), nullptr);
	EXPECT_EQ(Mgr.getNumShapes(), 1u);
}

TEST_F(VegetableManager, SettingsAreKeptInRange)
{
	// Even when asked for zero blend layers, the manager keeps one.
	CVegetableManager one(0, 0, 0, 10.f);
	EXPECT_EQ(one.getNumBlendLayers(), 1u);
	Mgr.setGlobalDensity(3.f);
	EXPECT_EQ(Mgr.getGlobalDensity(), 1.f);
	Mgr.setGlobalDensity(-1.f);
	EXPECT_EQ(Mgr.getGlobalDensity(), 0.f);
	Mgr.setDirectionalLight(CRGBA(1, 2, 3), CRGBA(4, 5, 6), CVector(0, 0, -4));
	// The direction is stored with length 1: (0, 0, -4) becomes (0, 0, -1).
	EXPECT_EQ(Mgr.getDirectionalLight(), CVector(0, 0, -1));
	EXPECT_EQ(Mgr.getLightDiffuse(), CRGBA(4, 5, 6));
	Mgr.loadTexture("grass.tga");
	ASSERT_TRUE(Mgr.getMaterial().getTexture(1));
	EXPECT_EQ(Mgr.getMaterial().getTexture(1)->getWrapS(), ITexture::Clamp);
	EXPECT_TRUE(Mgr.getMaterial().getAlphaTest());
}

TEST_F(VegetableManager, LightedGroupsJoinTheRingAndLeaveIt)
{
	CVegetableShape lit = makeVegetableQuad(true, false, false, false);
	CVegetableShape unlit = makeVegetableQuad(false, false, false, false);
	CVegetableInstanceGroup* a = group({&lit}, {CVector(0, 0, 0)});
	CVegetableInstanceGroup* none = group({&unlit}, {CVector(0, 0, 0)});
	CVegetableInstanceGroup* b = group({&lit}, {CVector(0, 0, 0)});
	EXPECT_EQ(Mgr.getULRootIg(), a);
	EXPECT_EQ(a->getULNext(), b);
	// A group without lighted instances stays its own neighbour, so a ring is never broken by a
	// null link.
	EXPECT_EQ(none->getULNext(), none);
	EXPECT_EQ(Mgr.getLightUpdateTotalVertices(), 8u);
	deleteGroup(a);
	// Deleting the root hands it to the next group, and the group's 4 vertices leave the total.
	EXPECT_EQ(Mgr.getULRootIg(), b);
	EXPECT_EQ(Mgr.getLightUpdateTotalVertices(), 4u);
	deleteGroup(b);
	// With the last lighted group gone there is no root left to start a walk from.
	EXPECT_EQ(Mgr.getULRootIg(), nullptr);
	// Alone in its ring, linked before itself: still alone.
	none->linkBeforeUL(none);
	EXPECT_EQ(none->getULNext(), none);
	EXPECT_EQ(none->getULPrec(), none);
}

TEST(VegetableManagerColours, WrittenInTheOrderOfTheDrawnBuffer)
{
	CDriverNull drv;
	drv.Caps.VertexProgram = true;
	// Makes the hard buffer keep blue first. It is set before updateDriver, hence a driver and
	// manager of its own instead of the fixture's.
	drv.Caps.VertexColorFormat = 1;
	CVegetableManager mgr(6, 6, 1, 60.f);
	mgr.updateDriver(&drv);
	CVegetableClipBlock* cb = mgr.createClipBlock();
	CVegetableSortBlock* sb = mgr.createSortBlock(cb, CVector(0, 0, 0), 1.f);
	CVegetableInstanceGroup* ig = mgr.createIg(sb);
	CVegetableShape shape = makeVegetableQuad(false, false, false, false);
	CVegetableInstanceGroupReserve reserve;
	mgr.reserveIgAddInstances(reserve, &shape, WaterAbove, 2);
	mgr.reserveIgCompile(ig, reserve);
	// A reference, so HardMode is read afresh at each call of firstColor, which then looks in the
	// allocator that holds the vertex at that moment.
	const CVegetableRdrPass& p = ig->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT);
	auto firstColor = [&]()
	{
		CVertexBuffer& vb = mgr.getVBAllocatorForRdrPassAndVBHardMode(VX3D_VEGETABLE_RDRPASS_UNLIT, p.HardMode)
		                        .getSoftwareVertexBuffer();
		CVertexBufferRead vba;
		vb.lock(vba);
		return *reinterpret_cast<const CRGBA*>(static_cast<const uint8*>(vba.getVertexCoordPointer(p.Vertices[0])) +
		                                       vb.getValueOffEx(CVertexBuffer::PrimaryColor));
	};
	mgr.lockBuffers();
	CMatrix m;
	mgr.addInstance(ig, &shape, m, CRGBAF(0, 0, 0, 1), CRGBAF(1, 0, 0, 1), 1, 0, 1, 10, WaterAbove, CVegetableUV8());
	ASSERT_TRUE(p.HardMode);
	// Copied byte for byte to a mirror that keeps blue first; alpha carries the lightmap U.
	EXPECT_EQ(firstColor(), CRGBA(0, 0, 255, 0));
	// The second quad would need 8 of the 6 hard vertices, so the pass moves while the buffers are
	// locked. The colours already written have to be turned round on the way.
	mgr.addInstance(ig, &shape, m, CRGBAF(0, 0, 0, 1), CRGBAF(1, 0, 0, 1), 1, 0, 1, 10, WaterAbove, CVegetableUV8());
	mgr.unlockBuffers();
	// Moved to the software buffer, drawn as it is: red first again.
	ASSERT_FALSE(p.HardMode);
	EXPECT_EQ(firstColor(), CRGBA(255, 0, 0, 0));
	// Same order as in the fixture: group, sort block, clip block.
	mgr.deleteIg(ig);
	mgr.deleteSortBlock(sb);
	mgr.deleteClipBlock(cb);
}
