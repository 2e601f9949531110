#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver_double.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/shadow_map_manager.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/visual_collision_mesh.h"
#include "vyx/misc/aabbox.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// Logs the draw calls, with the material's user texture matrices at each draw, and checks
// every draw's index range against the active index buffer.
class CDrawRecorder : public CDriverDouble
{
public:
	struct CDraw
	{
		CMatrix Model;
		CMatrix Stage0, Stage1;
		std::vector<uint32> Indices;
	};
	std::vector<std::string> Calls;
	std::vector<CDraw> Draws;
	uint32 BadRanges = 0;

	void setupModelMatrix(const CMatrix& mtx) override
	{
		Calls.push_back("setupModelMatrix");
		_Model = mtx;
	}
	bool activeVertexBuffer(CVertexBuffer& vb) override
	{
		Calls.push_back("activeVertexBuffer");
		_VB = &vb;
		return CDriverDouble::activeVertexBuffer(vb);
	}
	bool activeIndexBuffer(CIndexBuffer& ib) override
	{
		Calls.push_back("activeIndexBuffer");
		_IB = &ib;
		return CDriverDouble::activeIndexBuffer(ib);
	}
	bool renderTriangles(CMaterial& mat, uint32 firstIndex, uint32 ntris) override
	{
		Calls.push_back("renderTriangles");
		if (!_IB || !_VB || firstIndex + 3 * ntris > _IB->getNumIndexes())
		{
			++BadRanges;
			return false;
		}
		CDraw draw;
		draw.Model = _Model;
		draw.Stage0 = mat.getUserTexMat(0);
		draw.Stage1 = mat.getUserTexMat(1);
		CIndexBufferRead iba;
		_IB->lock(iba);
		const uint16* p = static_cast<const uint16*>(iba.getPtr());
		for (uint32 i = firstIndex; i < firstIndex + 3 * ntris; ++i)
			draw.Indices.push_back(p[i]);
		Draws.push_back(draw);
		return true;
	}

private:
	CMatrix _Model;
	CVertexBuffer* _VB = nullptr;
	CIndexBuffer* _IB = nullptr;
};

// n x n unit squares of two triangles each on the plane z = 0, from (0, 0) to (n, n).
struct CFloor
{
	std::vector<CVector> Vertices;
	std::vector<uint32> Indices;
};
CFloor floorGrid(uint32 n)
{
	CFloor f;
	for (uint32 y = 0; y <= n; ++y)
		for (uint32 x = 0; x <= n; ++x)
			f.Vertices.emplace_back(float(x), float(y), 0.f);
	for (uint32 y = 0; y < n; ++y)
		for (uint32 x = 0; x < n; ++x)
		{
			const uint32 v = y * (n + 1) + x;
			f.Indices.insert(f.Indices.end(), {v, v + 1, v + n + 2, v, v + n + 2, v + n + 1});
		}
	return f;
}

CAABBox box(const CVector& mn, const CVector& mx)
{
	CAABBox b;
	b.setMinMax(mn, mx);
	return b;
}

std::vector<uint16> selectIds(CVisualCollisionMesh& mesh, const CAABBox& b)
{
	std::vector<uint16> sel;
	const uint32 n = const_cast<CVisualCollisionMesh::CStaticGrid&>(mesh.getGrid()).select(b, sel);
	sel.resize(n);
	return sel;
}

CMatrix translation(const CVector& v)
{
	CMatrix m;
	m.identity();
	m.setPos(v);
	return m;
}

} // namespace

TEST(VisualCollisionMesh, BuildLimits)
{
	CVertexBuffer vb;
	CVisualCollisionMesh mesh;
	const CFloor one = floorGrid(1);
	EXPECT_FALSE(mesh.build({}, one.Indices, vb));
	EXPECT_FALSE(mesh.build(one.Vertices, {}, vb));

	std::vector<CVector> vertices(65535, CVector(0.f, 0.f, 0.f));
	vertices[1] = CVector(1.f, 1.f, 1.f);
	std::vector<uint32> indices(196605);
	for (size_t i = 0; i < indices.size(); ++i)
		indices[i] = uint32(i % 65535);
	EXPECT_TRUE(mesh.build(vertices, indices, vb));
	EXPECT_EQ(mesh.getTriangles().size(), 196605u);
	EXPECT_EQ(mesh.getTriangles()[65534], 65534);

	CVisualCollisionMesh refused;
	vertices.push_back(CVector(0.f, 0.f, 0.f));
	EXPECT_FALSE(refused.build(vertices, one.Indices, vb));
	vertices.pop_back();
	indices.push_back(0);
	EXPECT_FALSE(refused.build(vertices, indices, vb));
	// An index past the vertices is refused and changes nothing.
	ASSERT_TRUE(refused.build(one.Vertices, one.Indices, vb));
	std::vector<uint32> bad = one.Indices;
	bad[4] = 4;
	EXPECT_FALSE(refused.build(one.Vertices, bad, vb));
	bad[4] = 0xFFFFFFFF;
	EXPECT_FALSE(refused.build({CVector(0.f, 0.f, 0.f)}, bad, vb));
	EXPECT_EQ(refused.getVertices(), one.Vertices);
	EXPECT_EQ(refused.getTriangles().size(), 6u);

	// Four indices make one indexed triangle; the fourth is kept.
	CVisualCollisionMesh partial;
	ASSERT_TRUE(partial.build(one.Vertices, {0, 1, 2, 3}, vb));
	EXPECT_EQ(partial.getTriangles().size(), 4u);
	EXPECT_EQ(selectIds(partial, box(CVector(-1.f, -1.f, -1.f), CVector(2.f, 2.f, 1.f))), std::vector<uint16>{0});
}

TEST(VisualCollisionMesh, GridSelection)
{
	CVertexBuffer vb;
	CVisualCollisionMesh mesh;
	const CFloor f = floorGrid(4);
	ASSERT_TRUE(mesh.build(f.Vertices, f.Indices, vb));
	const CVisualCollisionMesh::CStaticGrid& grid = mesh.getGrid();
	EXPECT_EQ(grid.getSize(), 16u);
	// 4 cells per unit: square (0, 0) covers cells [0, 4) x [0, 4), listed in id order.
	EXPECT_EQ(grid.getCell(0, 0), (std::vector<uint16>{0, 1}));
	EXPECT_EQ(grid.getCell(15, 15), (std::vector<uint16>{30, 31}));

	// Twice the same box: the same ids in the same order, each once.
	const CAABBox middle = box(CVector(0.5f, 0.5f, 0.f), CVector(1.5f, 0.6f, 0.f));
	const std::vector<uint16> first = selectIds(mesh, middle);
	EXPECT_EQ(first, (std::vector<uint16>{0, 1, 2, 3}));
	EXPECT_EQ(selectIds(mesh, middle), first);

	// Outside on the negative side: clamped onto the border cells.
	EXPECT_EQ(selectIds(mesh, box(CVector(-10.f, -10.f, 0.f), CVector(-9.f, -9.f, 0.f))), (std::vector<uint16>{0, 1}));
	EXPECT_EQ(selectIds(mesh, box(CVector(9.f, -10.f, 0.f), CVector(10.f, -9.f, 0.f))), (std::vector<uint16>{6, 7}));

	// The selection vector is grown to the element count and never shrunk.
	std::vector<uint16> sel(100, 7);
	const uint32 n = const_cast<CVisualCollisionMesh::CStaticGrid&>(grid).select(middle, sel);
	EXPECT_EQ(n, 4u);
	EXPECT_EQ(sel.size(), 100u);
	EXPECT_EQ(sel[4], 7);
}

TEST(VisualCollisionMesh, VerticalMeshFallsIntoTheFirstColumn)
{
	CVertexBuffer vb;
	CVisualCollisionMesh mesh;
	// In the plane x = 3: no extent along X.
	const std::vector<CVector> v = {CVector(3.f, 0.f, 0.f), CVector(3.f, 4.f, 0.f), CVector(3.f, 4.f, 2.f),
	                                CVector(3.f, 0.f, 2.f)};
	ASSERT_TRUE(mesh.build(v, {0, 1, 2, 0, 2, 3}, vb));
	const CVisualCollisionMesh::CStaticGrid& grid = mesh.getGrid();
	for (uint32 y = 0; y < 16; ++y)
	{
		EXPECT_EQ(grid.getCell(0, y), (std::vector<uint16>{0, 1})) << y;
		EXPECT_TRUE(grid.getCell(1, y).empty()) << y;
	}
	EXPECT_EQ(selectIds(mesh, box(CVector(3.f, 1.f, 0.f), CVector(3.f, 1.f, 0.f))), (std::vector<uint16>{0, 1}));
}

TEST(VisualCollisionMesh, WorldBoxAndCameraCollision)
{
	CVertexBuffer vb;
	CVisualCollisionMesh mesh;
	EXPECT_EQ(mesh.computeWorldBBox(translation(CVector(1.f, 2.f, 3.f))).getHalfSize(), CVector(0.f, 0.f, 0.f));
	// A wall in the plane x = 2.5, |y| and |z| up to 2.
	const std::vector<CVector> v = {CVector(2.5f, -2.f, -2.f), CVector(2.5f, 2.f, -2.f), CVector(2.5f, 2.f, 2.f),
	                                CVector(2.5f, -2.f, 2.f)};
	ASSERT_TRUE(mesh.build(v, {0, 1, 2, 0, 2, 3}, vb));
	CMatrix placed = translation(CVector(10.f, 0.f, 0.f));
	placed.scale(2.f);
	const CAABBox world = mesh.computeWorldBBox(placed);
	EXPECT_EQ(world.getMin(), CVector(15.f, -4.f, -4.f));
	EXPECT_EQ(world.getMax(), CVector(15.f, 4.f, 4.f));

	// In world space the wall is at x = 15: half way along a segment from x = 10 to 20.
	struct Case
	{
		const char* Name;
		CCameraCollisionVolume Volume;
		float Free;
	};
	Case cases[5];
	cases[0].Name = "ray";
	cases[0].Volume.buildRay(CVector(10.f, 0.f, 0.f), CVector(20.f, 0.f, 0.f));
	cases[0].Free = 0.5f;
	cases[1].Name = "box";
	cases[1].Volume.build(CVector(10.f, 0.f, 0.f), CVector(20.f, 0.f, 0.f), 0.5f, false);
	cases[1].Free = 0.5f;
	cases[2].Name = "missed";
	cases[2].Volume.build(CVector(10.f, 6.f, 0.f), CVector(20.f, 6.f, 0.f), 0.5f, false);
	cases[2].Free = 1.f;
	cases[3].Name = "short of the wall";
	cases[3].Volume.buildRay(CVector(10.f, 0.f, 0.f), CVector(14.f, 0.f, 0.f));
	cases[3].Free = 1.f;
	cases[4].Name = "null segment";
	cases[4].Volume.build(CVector(15.f, 0.f, 0.f), CVector(15.f, 0.f, 0.f), 0.5f, false);
	cases[4].Free = 1.f;
	for (const Case& c : cases)
		EXPECT_NEAR(mesh.getCameraCollision(placed, c.Volume), c.Free, 1e-5) << c.Name;
	// The hit just past the end counts as the whole length, exactly.
	CCameraCollisionVolume past;
	past.buildRay(CVector(10.f, 0.f, 0.f), CVector(14.9995f, 0.f, 0.f));
	EXPECT_EQ(mesh.getCameraCollision(placed, past), 1.f);
}

TEST(VisualCollisionMesh, ReceiveShadowMap)
{
	CDrawRecorder driver;
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	vb.setNumVertices(25);
	CIndexBuffer ib;
	CMaterial material;
	material.enableUserTexMat(0);
	material.enableUserTexMat(1);
	CShadowMapManager manager;
	CShadowMap map(&manager);
	CShadowTexMatrices projector;
	projector.setProjection(translation(CVector(0.f, 0.f, -7.f)));

	CVisualCollisionMesh mesh;
	const CFloor f = floorGrid(4);
	ASSERT_TRUE(mesh.build(f.Vertices, f.Indices, vb));
	const CMatrix placed = translation(CVector(100.f, 0.f, 0.f));

	CShadowProjectionContext context;
	context.Driver = &driver;
	context.ShadowMap = &map;
	context.CasterPos = CVector(101.f, 0.f, 5.f);
	context.ShadowWorldBB = box(CVector(100.f, 0.f, -1.f), CVector(104.f, 4.f, 1.f));
	context.Projector = &projector;
	context.Material = &material;
	context.IndexBuffer = &ib;

	// Planes relative to the caster: local x below 2 (caster x + 1), and seven that exclude
	// nothing; an eighth excluding everything is never tested.
	CPlane keepLeft;
	keepLeft.make(CVector(1.f, 0.f, 0.f), CVector(1.f, 0.f, 0.f));
	map.ClipPlanes.push_back(keepLeft);
	for (int i = 0; i < 6; ++i)
		map.ClipPlanes.push_back(CPlane(0.f, 0.f, 1.f, -100.f));
	map.ClipPlanes.push_back(CPlane(0.f, 0.f, 1.f, 100.f));

	mesh.receiveShadowMap(placed, context);
	ASSERT_EQ(driver.Calls, (std::vector<std::string>{"setupModelMatrix", "activeVertexBuffer", "activeIndexBuffer",
	                                                  "renderTriangles"}));
	EXPECT_EQ(driver.BadRanges, 0u);
	ASSERT_EQ(driver.Draws.size(), 1u);
	const CDrawRecorder::CDraw& draw = driver.Draws[0];
	EXPECT_EQ(draw.Model.mulPoint(CVector(0.f, 0.f, 0.f)), CVector(100.f, 0.f, 0.f));
	// Squares of x from 0 to 2 (both triangles) and the x = 2 column's triangles touching x = 2
	// only along an edge or corner are kept: wholly outside means every vertex beyond.
	std::vector<uint32> expected;
	for (uint32 y = 0; y < 4; ++y)
		for (uint32 x = 0; x < 3; ++x)
		{
			const uint32 v = y * 5 + x;
			const uint32 tris[2][3] = {{v, v + 1, v + 6}, {v, v + 6, v + 5}};
			for (const auto& t : tris)
			{
				bool outside = true;
				for (uint32 k : t)
					outside &= f.Vertices[k].x > 2.f;
				if (!outside)
					expected.insert(expected.end(), t, t + 3);
			}
		}
	std::vector<uint32> got = draw.Indices;
	std::vector<uint32> sortedGot = got, sortedExpected = expected;
	std::sort(sortedGot.begin(), sortedGot.end());
	std::sort(sortedExpected.begin(), sortedExpected.end());
	EXPECT_EQ(sortedGot, sortedExpected);
	EXPECT_EQ(ib.getFormat(), CIndexBuffer::Indices16);
	EXPECT_GE(ib.getNumIndexes(), 3u * 32u);
	// The texture matrices were set before the draw: stage 0 maps a local point (x, y, z) of
	// the receiver to (x + 100, z - 7, y).
	EXPECT_EQ(draw.Stage0.mulPoint(CVector(1.f, 2.f, 3.f)), CVector(101.f, -4.f, 2.f));
	EXPECT_EQ(draw.Stage1.mulPoint(CVector(1.f, 2.f, 3.f)), CVector(2.f, -4.f, 101.f));

	// Every triangle beyond one plane: nothing drawn.
	driver.Calls.clear();
	map.ClipPlanes[3] = CPlane(0.f, 0.f, 1.f, 100.f);
	mesh.receiveShadowMap(placed, context);
	EXPECT_TRUE(driver.Calls.empty());

	// A receiving box over the far column only, or a deleted vertex buffer: nothing drawn.
	map.ClipPlanes[3] = CPlane(0.f, 0.f, 1.f, -100.f);
	context.ShadowWorldBB = box(CVector(103.5f, 0.f, -1.f), CVector(104.f, 4.f, 1.f));
	mesh.receiveShadowMap(placed, context);
	EXPECT_TRUE(driver.Calls.empty());
	context.ShadowWorldBB = box(CVector(100.f, 0.f, -1.f), CVector(104.f, 4.f, 1.f));
	{
		auto temp = std::make_unique<CVertexBuffer>();
		CVisualCollisionMesh orphan;
		ASSERT_TRUE(orphan.build(f.Vertices, f.Indices, *temp));
		temp.reset();
		orphan.receiveShadowMap(placed, context);
	}
	EXPECT_TRUE(driver.Calls.empty());
	mesh.receiveShadowMap(placed, context);
	EXPECT_EQ(driver.Draws.size(), 2u);
}
