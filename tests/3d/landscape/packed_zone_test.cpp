// Packed collision zones: building from leaves and instances, the 16-bit conversion, both records
// with their damage checks, the three queries and the raster union.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "driver_null.h"
#include "fuzz_target.h"
#include "test_3d.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/packed_zone.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/tessellation.h"
#include "vyx/3d/vector_packer.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"

using namespace VX3D;
using namespace VXMISC;
using VX3DTEST::readBytes;
using VX3DTEST::writeBytes;

namespace
{

// Leaf faces over vertices that live as long as the fixture.
struct CLeaves
{
	std::deque<CTessVertex> Vertices;
	std::deque<CTessFace> Faces;
	std::vector<const CTessFace*> Leaves;

	void add(const CVector& a, const CVector& b, const CVector& c)
	{
		CTessFace& f = Faces.emplace_back();
		for (CTessVertex** v : {&f.VBase, &f.VLeft, &f.VRight})
			*v = &Vertices.emplace_back();
		f.VBase->EndPos = a;
		f.VLeft->EndPos = b;
		f.VRight->EndPos = c;
		Leaves.push_back(&f);
	}
	// An n x m grid of unit squares, two triangles each, at height h(x, y).
	template <class F> void grid(uint32 n, uint32 m, F h)
	{
		auto p = [&](uint32 x, uint32 y) { return CVector(float(x), float(y), h(float(x), float(y))); };
		for (uint32 y = 0; y < m; ++y)
			for (uint32 x = 0; x < n; ++x)
			{
				add(p(x, y), p(x + 1, y), p(x, y + 1));
				add(p(x + 1, y + 1), p(x, y + 1), p(x + 1, y));
			}
	}
};

CSmartPtr<CPackedZone32> buildGrid(uint32 n, uint32 m, float cellSize)
{
	CLeaves l;
	l.grid(n, m, [](float x, float y) { return 0.5f * x + 0.25f * y; });
	CSmartPtr<CPackedZone32> z(new CPackedZone32);
	z->build(l.Leaves, cellSize, {}, {}, CAABBox(), 5, -7);
	return z;
}

template <class TZone> void expectSameZone(const TZone& a, const TZone& b)
{
	EXPECT_EQ(a.BBox.getCenter(), b.BBox.getCenter());
	EXPECT_EQ(a.BBox.getHalfSize(), b.BBox.getHalfSize());
	EXPECT_EQ(a.Vertices, b.Vertices);
	EXPECT_EQ(a.Triangles, b.Triangles);
	EXPECT_EQ(a.CellTriLists, b.CellTriLists);
	EXPECT_EQ(a.CellGrid.Cells, b.CellGrid.Cells);
	EXPECT_EQ(a.CellGrid.Width, b.CellGrid.Width);
	EXPECT_EQ(a.CellGrid.Height, b.CellGrid.Height);
	EXPECT_EQ(a.CellSize, b.CellSize);
	EXPECT_EQ(a.GridOrigin, b.GridOrigin);
	EXPECT_EQ(a.PackScale, b.PackScale);
	EXPECT_EQ(a.UnpackScale, b.UnpackScale);
	EXPECT_EQ(a.ZoneCoordX, b.ZoneCoordX);
	EXPECT_EQ(a.ZoneCoordY, b.ZoneCoordY);
}

// Every run ascending, closed, and started by exactly the cells that list it.
template <class TZone> void expectWellFormed(const TZone& z)
{
	ASSERT_EQ(z.CellGrid.Cells.size(), size_t(z.CellGrid.Width) * z.CellGrid.Height);
	size_t runs = 0;
	for (auto start : z.CellGrid.Cells)
	{
		if (start == TZone::ListEnd)
			continue;
		++runs;
		ASSERT_LT(start, z.CellTriLists.size());
		for (size_t i = start; z.CellTriLists[i] != TZone::ListEnd; ++i)
		{
			EXPECT_LT(z.CellTriLists[i], z.Triangles.size());
			if (i > start)
			{
				EXPECT_LT(z.CellTriLists[i - 1], z.CellTriLists[i]);
			}
		}
	}
	EXPECT_EQ(size_t(std::count(z.CellTriLists.begin(), z.CellTriLists.end(), TZone::ListEnd)), runs);
}

TEST(PackedZoneBuild, GridCellsWeldingAndScales)
{
	CSmartPtr<CPackedZone32> z = buildGrid(4, 2, 1.5f);
	// 4 x 2 metres in 1.5 m cells: 3 x 2 cells.
	EXPECT_EQ(z->CellGrid.Width, 3u);
	EXPECT_EQ(z->CellGrid.Height, 2u);
	EXPECT_EQ(z->GridOrigin, CVector(0, 0, 0));
	EXPECT_FLOAT_EQ(z->PackScale.x, 1.f / 4.5f);
	EXPECT_FLOAT_EQ(z->PackScale.y, 1.f / 3.f);
	EXPECT_FLOAT_EQ(z->PackScale.z, 1.f / 2.5f);
	EXPECT_EQ(z->ZoneCoordX, 5);
	EXPECT_EQ(z->ZoneCoordY, -7);
	EXPECT_EQ(z->Triangles.size(), 16u);
	expectWellFormed(*z);
	// 15 grid corners; the shared ones weld within their cell only, so some come twice, never
	// more than the 48 corners given.
	EXPECT_GE(z->Vertices.size(), 15u);
	EXPECT_LT(z->Vertices.size(), 48u);
	// Decoded corners lie within a quantum of the originals.
	const CTriangle t = z->unpackTriangle(z->Triangles[0]);
	EXPECT_NEAR(t.V0.x, 0, 1e-3);
	EXPECT_NEAR(t.V1.x, 1, 4.5f / 4095);
	EXPECT_NEAR(t.V1.z, 0.5f, 2.5f / 4095);
	EXPECT_NEAR(t.V2.y, 1, 3.f / 4095);
	// Cell (0, 0) lists the triangles of the squares it touches, and only those.
	std::vector<CTriangle> selected;
	CPolygon2D poly;
	poly.Vertices = {CVector2f(0.1f, 0.1f), CVector2f(0.2f, 0.1f), CVector2f(0.2f, 0.2f)};
	z->selectTriangles(poly, selected);
	// The squares at x, y < 1.5: all but the upper half of square (1, 1), which only touches the
	// cell's corner.
	EXPECT_EQ(selected.size(), 7u);
}

TEST(PackedZoneBuild, WeldsOnlyInTheVertexCell)
{
	// Two triangles sharing the corner on the box's maximum x: one vertex, in the last cell.
	CLeaves l;
	l.add(CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 1, 1));
	l.add(CVector(2, 1, 1), CVector(0, 1, 0), CVector(0, 0, 0));
	CPackedZone32 z;
	z.build(l.Leaves, 1.f, {}, {}, CAABBox(), 0, 0);
	ASSERT_EQ(z.CellGrid.Width, 2u);
	EXPECT_EQ(z.Vertices.size(), 4u);
	EXPECT_EQ(z.Triangles[0].V2, z.Triangles[1].V0);
	EXPECT_EQ(z.Triangles[0].V0, z.Triangles[1].V2);

	// The same packed point reached from two cells: the grid vertex of (0.999.., y) and (1, y) on a
	// 1-metre cell border quantise alike at this size but weld only inside one cell.
	CLeaves c;
	c.add(CVector(0, 0, 0), CVector(0.99999f, 0, 0), CVector(0, 1, 0));
	c.add(CVector(1, 0, 0), CVector(2, 0, 0), CVector(2, 1, 0));
	CPackedZone32 w;
	w.build(c.Leaves, 1.f, {}, {}, CAABBox(), 0, 0);
	EXPECT_EQ(w.Vertices[w.Triangles[0].V1], w.Vertices[w.Triangles[1].V0]);
	EXPECT_NE(w.Triangles[0].V1, w.Triangles[1].V0);
}

TEST(PackedZoneBuild, EmptyTinyAndFlatZones)
{
	CPackedZone32 z;
	z.BBox.setMinMax(CVector(1, 2, 3), CVector(4, 5, 6));
	z.Vertices.resize(3);
	z.build({}, 1.f, {}, {}, CAABBox(), 0, 0);
	EXPECT_TRUE(z.Vertices.empty());
	EXPECT_TRUE(z.CellGrid.Cells.empty());
	EXPECT_EQ(z.BBox.getMin(), CVector(1, 2, 3));

	// A sliver of 1 mm in x: one column. Zero extent in y: no grid, no triangle.
	CLeaves sliver;
	sliver.add(CVector(0, 0, 0), CVector(0.001f, 0, 1), CVector(0, 3, 2));
	z.build(sliver.Leaves, 1.f, {}, {}, CAABBox(), 0, 0);
	EXPECT_EQ(z.CellGrid.Width, 1u);
	EXPECT_EQ(z.CellGrid.Height, 3u);
	CLeaves line;
	line.add(CVector(0, 0, 0), CVector(5, 0, 1), CVector(2, 0, 2));
	z.build(line.Leaves, 1.f, {}, {}, CAABBox(), 0, 0);
	EXPECT_EQ(z.CellGrid.Height, 0u);
	EXPECT_TRUE(z.Triangles.empty());
	EXPECT_TRUE(z.Vertices.empty());
	EXPECT_EQ(z.BBox.getMax(), CVector(5, 0, 2));

	// A cell size out of proportion with the box builds nothing.
	z.build(sliver.Leaves, 1e-9f, {}, {}, CAABBox(), 0, 0);
	EXPECT_TRUE(z.CellGrid.Cells.empty());
	EXPECT_TRUE(z.Triangles.empty());
	// Nor does a box 32000 cells long, past what the queries' rasteriser takes; one cell less builds.
	for (const float length : {32000.f, 31999.f})
	{
		CLeaves strip;
		strip.add(CVector(0, 0, 0), CVector(length, 0, 1), CVector(0, 1, 2));
		z.build(strip.Leaves, 1.f, {}, {}, CAABBox(), 0, 0);
		EXPECT_EQ(z.CellGrid.Cells.empty(), length == 32000.f) << length;
	}

	// Flat: no z scale, every height decodes to the origin's.
	CLeaves flat;
	flat.grid(2, 2, [](float, float) { return 7.f; });
	z.build(flat.Leaves, 1.f, {}, {}, CAABBox(), 0, 0);
	EXPECT_EQ(z.PackScale.z, 0.f);
	EXPECT_EQ(z.UnpackScale.z, 0.f);
	for (const CPackedZoneTri32& t : z.Triangles)
		EXPECT_EQ(z.unpackTriangle(t).V1.z, 7.f);
}

TEST(PackedZoneBuild, InstancesOnTheLand)
{
	CLeaves l;
	l.grid(4, 4, [](float, float) { return 0.f; });
	CPackedZoneShapeCache cache;
	CPackedZoneShapeEntry& rock = cache["rock.shape"];
	rock.BBox.setMinMax(CVector(0, 0, 0), CVector(1, 1, 1));
	rock.Triangles.emplace_back(CVector(0, 0, 1), CVector(1, 0, 1), CVector(0, 1, 1));
	cache["tree.pacs_prim"] = rock;

	// The land box is [0, 4] in x and y. Positions are the instances' minimum corners.
	struct
	{
		const char* Shape;
		CVector Pos;
		bool Taken;
	} cases[] = {
	    {"Rock", CVector(1, 1, 0), true},            // no extension: ".shape", case ignored
	    {"ROCK.SHAPE", CVector(2, 2, 5), true},      // z is not tested
	    {"tree.PACS_PRIM", CVector(1, 1, 0), false}, // primitives are skipped
	    {"missing", CVector(1, 1, 0), false},        // not in the cache
	    {"rock", CVector(4, 1, 0), false},           // minimum x on the land's maximum x
	    {"rock", CVector(1, 4, 0), false},           // same in y
	    {"rock", CVector(-1, 1, 0), true},           // maximum x on the land's minimum x
	    {"rock", CVector(1, -1, 0), true},           // same in y
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Shape);
		CInstanceGroup::TInstanceArray instances(1);
		instances[0].ShapeName = c.Shape;
		instances[0].Position = c.Pos;
		CInstanceGroup ig;
		ig.build(CVector(0, 0, 0), instances, {}, {});
		CPackedZone32 z;
		z.build(l.Leaves, 1.f, {nullptr, &ig}, cache, CAABBox(), 0, 0);
		EXPECT_EQ(z.Triangles.size(), c.Taken ? 33u : 32u);
		if (c.Taken)
		{
			EXPECT_EQ(z.BBox.getMax().z, c.Pos.z + 1);
			const CTriangle t = z.unpackTriangle(z.Triangles.back());
			EXPECT_NEAR(t.V0.x, c.Pos.x, 1e-2);
			EXPECT_NEAR(t.V1.z, c.Pos.z + 1, 1e-2);
		}
		else
			EXPECT_EQ(z.BBox.getMax(), CVector(4, 4, 0));
	}
}

TEST(PackedZoneConvert, SixteenBitLimits)
{
	CSmartPtr<CPackedZone32> z = buildGrid(3, 3, 1.f);
	CSmartPtr<CPackedZone16> z16 = z->toPackedZone16();
	ASSERT_NE(z16, nullptr);
	EXPECT_EQ(z16->getClassName(), "CPackedZone16");
	expectWellFormed(*z16);
	EXPECT_EQ(z16->UnpackScale, z->UnpackScale);
	EXPECT_EQ(z16->Vertices, z->Vertices);
	for (size_t i = 0; i < z->CellGrid.Cells.size(); ++i)
		EXPECT_EQ(z16->CellGrid.Cells[i], uint16(z->CellGrid.Cells[i]));
	EXPECT_EQ(z16->CellTriLists.back(), 0xFFFF);

	struct
	{
		size_t Vertices, Triangles, Lists;
		uint32 Width;
		bool Converts;
	} cases[] = {
	    {65535, 1, 2, 1, true}, {65536, 1, 2, 1, false}, {3, 65534, 2, 1, true}, {3, 65535, 2, 1, false},
	    {3, 1, 65534, 1, true}, {3, 1, 65535, 1, false}, {3, 1, 2, 65535, true}, {3, 1, 2, 70000, false},
	};
	for (const auto& c : cases)
	{
		CPackedZone32 big;
		big.Vertices.resize(c.Vertices);
		big.Triangles.resize(c.Triangles);
		big.CellTriLists.assign(c.Lists, 0);
		big.CellGrid.init(c.Width, 1, CPackedZone32::ListEnd);
		EXPECT_EQ(big.toPackedZone16() != nullptr, c.Converts)
		    << c.Vertices << " " << c.Triangles << " " << c.Lists << " " << c.Width;
	}
}

TEST(PackedZoneRecord, BothFormsRoundTripAndLoadByName)
{
	registerSerial3d();
	CSmartPtr<CPackedZone32> z = buildGrid(4, 3, 1.25f);
	CSmartPtr<CPackedZone16> z16 = z->toPackedZone16();

	CPackedZone32 r32;
	readBytes(r32, writeBytes(*z));
	expectSameZone(r32, *z);
	CPackedZone16 r16;
	const std::vector<uint8> bytes16 = writeBytes(*z16);
	readBytes(r16, bytes16);
	expectSameZone(r16, *z16);
	EXPECT_LT(bytes16.size(), writeBytes(*z).size() / 2);

	// An empty zone of either form.
	CPackedZone32 e32, re32;
	readBytes(re32, writeBytes(e32));
	expectSameZone(re32, e32);
	CPackedZone16 e16, re16;
	readBytes(re16, writeBytes(e16));
	expectSameZone(re16, e16);

	// By class name.
	for (IStreamable* written : {static_cast<IStreamable*>(z.getPtr()), static_cast<IStreamable*>(z16.getPtr())})
	{
		CMemStream out(false);
		out.serialIStreamable(written);
		CMemStream in(true);
		in.fillFrom(out.buffer(), out.length());
		IStreamable* read = nullptr;
		in.serialIStreamable(read);
		std::unique_ptr<IStreamable> owned(read);
		ASSERT_NE(read, nullptr);
		EXPECT_EQ(read->getClassName(), written->getClassName());
		if (auto* p = dynamic_cast<CPackedZone16*>(read))
			expectSameZone(*p, *z16);
		else
			expectSameZone(*dynamic_cast<CPackedZone32*>(read), *z);
	}

	// XML: the containers as "VECTOR" nodes.
	CMemStream xmlBytes(false);
	{
		COXml xml;
		ASSERT_TRUE(xml.init(&xmlBytes));
		xml.xmlPush("PACKED_ZONE");
		z->serial(xml);
		xml.xmlPop();
	}
	const std::string text(reinterpret_cast<const char*>(xmlBytes.buffer()), xmlBytes.length());
	EXPECT_NE(text.find("VECTOR"), std::string::npos);
	CMemStream in(true);
	in.fillFrom(xmlBytes.buffer(), xmlBytes.length());
	CIXml xml;
	ASSERT_TRUE(xml.init(in));
	CPackedZone32 rx;
	xml.xmlPush("PACKED_ZONE");
	rx.serial(xml);
	xml.xmlPop();
	// The XML form keeps floats to its text precision.
	EXPECT_EQ(rx.Vertices, z->Vertices);
	EXPECT_EQ(rx.Triangles, z->Triangles);
	EXPECT_EQ(rx.CellTriLists, z->CellTriLists);
	EXPECT_EQ(rx.CellGrid.Cells, z->CellGrid.Cells);
	EXPECT_EQ(rx.CellGrid.Width, z->CellGrid.Width);
	EXPECT_NEAR(rx.PackScale.y, z->PackScale.y, 1e-6);
	EXPECT_NEAR(rx.UnpackScale.z, z->UnpackScale.z, 1e-6);

	// The 16-bit form's packed vectors go through XML as byte vectors.
	CMemStream xml16(false);
	{
		COXml out;
		ASSERT_TRUE(out.init(&xml16));
		out.xmlPush("PACKED_ZONE");
		z16->serial(out);
		out.xmlPop();
	}
	CMemStream in16(true);
	in16.fillFrom(xml16.buffer(), xml16.length());
	CIXml xmlIn16;
	ASSERT_TRUE(xmlIn16.init(in16));
	CPackedZone16 rx16;
	xmlIn16.xmlPush("PACKED_ZONE");
	rx16.serial(xmlIn16);
	xmlIn16.xmlPop();
	EXPECT_EQ(rx16.Vertices, z16->Vertices);
	EXPECT_EQ(rx16.Triangles, z16->Triangles);
	EXPECT_EQ(rx16.CellTriLists, z16->CellTriLists);
	EXPECT_EQ(rx16.CellGrid.Cells, z16->CellGrid.Cells);
}

namespace
{

// Distinct values for the fields after the grid, so that no two can trade places unseen.
template <class Z> void setLayoutTail(Z& z)
{
	z.CellSize = 2.f;
	z.GridOrigin = CVector(1, 2, 3);
	z.PackScale = CVector(0.25f, 0.5f, 0.75f);
	z.ZoneCoordX = 5;
	z.ZoneCoordY = -7;
}

// Two vertices, the second at x; one triangle reaching it; a grid of two cells, the first's run
// holding the triangle, the second empty (listEnd); the tail as setLayoutTail gives it.
template <class Z> void makeLayoutZone(Z& z, uint16 x, uint32 listEnd)
{
	z.Vertices.resize(2);
	z.Vertices[1].X = x;
	z.Triangles.resize(1);
	z.Triangles[0].V2 = 1;
	using TEntry = typename decltype(z.CellTriLists)::value_type;
	z.CellTriLists = {0, TEntry(listEnd)};
	z.CellGrid.init(2, 1, TEntry(listEnd));
	z.CellGrid.Cells[1] = 0;
	setLayoutTail(z);
}

// The zone's record in s, read to past its version and box.
template <class Z> void readPastTheBox(Z& z, CMemStream& s)
{
	const std::vector<uint8> b = writeBytes(z);
	s.fillFrom(b.data(), uint32(b.size()));
	s.serialVersion(0);
	CAABBox box;
	s.serial(box);
}

template <class Z> void expectLayoutTail(CMemStream& s, const Z& z)
{
	float cellSize = 0;
	CVector origin, scale;
	sint32 x = 0, y = 0;
	s.serial(cellSize, origin, scale, x, y);
	EXPECT_EQ(cellSize, z.CellSize);
	EXPECT_EQ(origin, z.GridOrigin);
	EXPECT_EQ(scale, z.PackScale);
	EXPECT_EQ(x, 5);
	EXPECT_EQ(y, -7);
	EXPECT_EQ(s.getPos(), sint32(s.length()));
}

} // namespace

TEST(PackedZoneRecord, ThirtyTwoBitRecordLayout)
{
	CPackedZone32 z;
	makeLayoutZone(z, 9, CPackedZone32::ListEnd);
	CMemStream s(true);
	readPastTheBox(z, s);
	std::vector<CPackedZoneVertex> vertices;
	std::vector<CPackedZoneTri32> triangles;
	std::vector<uint32> lists, cells;
	s.serialCont(vertices);
	s.serialCont(triangles);
	s.serialCont(lists);
	s.serialCont(cells);
	EXPECT_EQ(vertices, z.Vertices);
	ASSERT_EQ(triangles.size(), 1u);
	EXPECT_EQ(triangles[0].V2, 1u);
	EXPECT_EQ(lists, z.CellTriLists);
	EXPECT_EQ(cells, z.CellGrid.Cells);
	uint32 w = 0, h = 0;
	s.serial(w, h);
	EXPECT_EQ(w, 2u);
	EXPECT_EQ(h, 1u);
	expectLayoutTail(s, z);
}

TEST(PackedZoneRecord, SixteenBitRecordLayout)
{
	CPackedZone16 z;
	makeLayoutZone(z, 4095, 0xFFFF);
	CMemStream s(true);
	readPastTheBox(z, s);
	const uint32 coords[4] = {2, 6, 9, 12}, indices[4] = {2, 4, 8, 16};
	std::vector<uint16> v;
	CVectorPacker().serialPackedVector16(v, s, coords);
	EXPECT_EQ(v, std::vector<uint16>({0, 4095, 0, 0, 0, 0}));
	CVectorPacker().serialPackedVector16(v, s, indices);
	EXPECT_EQ(v, std::vector<uint16>({0, 0, 1}));
	CVectorPacker().serialPackedVector16(v, s, indices);
	EXPECT_EQ(v, std::vector<uint16>({0, 0xFFFF}));
	uint16 w = 0, h = 0;
	s.serial(w);
	s.serial(h);
	EXPECT_EQ(w, 2);
	EXPECT_EQ(h, 1);
	CVectorPacker().serialPackedVector16(v, s, indices);
	EXPECT_EQ(v, std::vector<uint16>({0xFFFF, 0}));
	expectLayoutTail(s, z);

	// A grid too wide for its record is refused, not cut.
	CPackedZone16 wide;
	wide.CellGrid.Width = 70000;
	wide.CellGrid.Height = 1;
	EXPECT_THROW(writeBytes(wide), EStream);
}

TEST(PackedZoneRecord, DamageIsRefusedAndTheZoneKept)
{
	CSmartPtr<CPackedZone32> good = buildGrid(2, 2, 1.f);
	CSmartPtr<CPackedZone16> good16 = good->toPackedZone16();
	struct
	{
		const char* What;
		void (*Damage)(CPackedZone32&);
	} cases[] = {
	    {"vertex index", [](CPackedZone32& z) { z.Triangles[1].V2 = uint32(z.Vertices.size()); }},
	    {"first vertex index", [](CPackedZone32& z) { z.Triangles[1].V0 = uint32(z.Vertices.size()); }},
	    {"second vertex index", [](CPackedZone32& z) { z.Triangles[1].V1 = uint32(z.Vertices.size()); }},
	    {"run entry", [](CPackedZone32& z) { z.CellTriLists[0] = uint32(z.Triangles.size()); }},
	    {"last run open", [](CPackedZone32& z) { z.CellTriLists.back() = 0; }},
	    {"run start past the lists", [](CPackedZone32& z) { z.CellGrid.Cells[0] = uint32(z.CellTriLists.size()); }},
	    {"run start inside a run", [](CPackedZone32& z) { z.CellGrid.Cells[0] = 1; }},
	    {"cell count", [](CPackedZone32& z) { z.CellGrid.Width = 3; }},
	    {"cell size", [](CPackedZone32& z) { z.CellSize = 0; }},
	    {"cell size too small for the queries", [](CPackedZone32& z) { z.CellSize = 1e-5f; }},
	    {"grid origin", [](CPackedZone32& z) { z.GridOrigin.y = std::numeric_limits<float>::quiet_NaN(); }},
	    {"pack scale", [](CPackedZone32& z) { z.PackScale.z = std::numeric_limits<float>::infinity(); }},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.What);
		CPackedZone32 bad;
		readBytes(bad, writeBytes(*good));
		c.Damage(bad);
		CPackedZone32 kept;
		readBytes(kept, writeBytes(*good));
		try
		{
			readBytes(kept, writeBytes(bad));
			ADD_FAILURE() << "damage accepted";
		}
		catch (const EInvalidDataStream& e)
		{
			EXPECT_NE(std::string(e.what()).find("Invalid data format"), std::string::npos);
		}
		expectSameZone(kept, *good);
		// The 16-bit record checks the same, when its form can carry the damage.
		if (bad.CellGrid.Width < 3 && bad.CellSize > 0)
		{
			CPackedZone16 bad16;
			bad16.BBox = bad.BBox;
			bad16.Vertices = bad.Vertices;
			bad16.CellSize = bad.CellSize;
			bad16.GridOrigin = bad.GridOrigin;
			bad16.PackScale = bad.PackScale;
			bad16.CellGrid.Width = bad.CellGrid.Width;
			bad16.CellGrid.Height = bad.CellGrid.Height;
			for (const CPackedZoneTri32& t : bad.Triangles)
				bad16.Triangles.push_back({uint16(t.V0), uint16(t.V1), uint16(t.V2)});
			for (uint32 v : bad.CellTriLists)
				bad16.CellTriLists.push_back(uint16(v));
			for (uint32 v : bad.CellGrid.Cells)
				bad16.CellGrid.Cells.push_back(uint16(v));
			CPackedZone16 kept16;
			readBytes(kept16, writeBytes(*good16));
			EXPECT_THROW(readBytes(kept16, writeBytes(bad16)), EInvalidDataStream);
			expectSameZone(kept16, *good16);
		}
	}

	// The 16-bit cell count is checked against its two sizes.
	CPackedZone16 miscount;
	readBytes(miscount, writeBytes(*good16));
	miscount.CellGrid.Height = 1;
	EXPECT_THROW(readBytes(miscount, writeBytes(miscount)), EInvalidDataStream);

	// Truncated records, and a newer version.
	for (std::vector<uint8> bytes : {writeBytes(*good), writeBytes(*good16)})
	{
		for (size_t cut : {size_t(0), size_t(1), bytes.size() / 3, bytes.size() - 1})
		{
			CPackedZone32 r32;
			CPackedZone16 r16;
			const std::vector<uint8> shorter(bytes.begin(), bytes.begin() + cut);
			EXPECT_THROW(readBytes(r32, shorter), EStream) << cut;
			EXPECT_THROW(readBytes(r16, shorter), EStream) << cut;
			EXPECT_TRUE(r32.Vertices.empty());
			EXPECT_TRUE(r16.Vertices.empty());
		}
		bytes[0] = 1;
		CPackedZone32 r;
		EXPECT_THROW(readBytes(r, bytes), EStream);
	}
}

// Two horizontal triangles over [0, 2] x [0, 1] at heights 1 and 3, in 1-metre cells.
CSmartPtr<CPackedZone32> stacked()
{
	CLeaves l;
	l.add(CVector(0, 0, 1), CVector(2, 0, 1), CVector(0, 2, 1));
	l.add(CVector(0, 0, 3), CVector(2, 0, 3), CVector(0, 2, 3));
	// The same as the second, wound the other way: an equal distance.
	l.add(CVector(0, 0, 3), CVector(0, 2, 3), CVector(2, 0, 3));
	CSmartPtr<CPackedZone32> z(new CPackedZone32);
	z->build(l.Leaves, 1.f, {}, {}, CAABBox(), 0, 0);
	return z;
}

TEST(PackedZoneQuery, Raytrace)
{
	CSmartPtr<CPackedZone32> z = stacked();
	CSmartPtr<CPackedZone16> z16 = z->toPackedZone16();
	for (CPackedZoneBase* pz : {static_cast<CPackedZoneBase*>(z.getPtr()), static_cast<CPackedZoneBase*>(z16.getPtr())})
	{
		SCOPED_TRACE(pz->getClassName());
		CVector hit, normal(9, 9, 9);
		std::vector<CTriangle> tested;
		// Down from above: the nearer layer, and of the two equal ones the first.
		ASSERT_TRUE(pz->raytrace(CVector(0.5f, 0.5f, 10), CVector(0.5f, 0.5f, -10), hit, &tested, &normal));
		EXPECT_NEAR(hit.z, 3, 1e-3);
		EXPECT_NEAR(hit.x, 0.5f, 1e-3);
		EXPECT_NEAR(normal.z, 1, 1e-5);
		EXPECT_EQ(tested.size(), 3u);
		// Up from below: the nearer is the lower one.
		ASSERT_TRUE(pz->raytrace(CVector(0.5f, 0.5f, -10), CVector(0.5f, 0.5f, 10), hit));
		EXPECT_NEAR(hit.z, 1, 1e-3);
		// From outside the grid into it, hitting in the first inner cell.
		ASSERT_TRUE(pz->raytrace(CVector(-3, 0.5f, 8), CVector(1.9f, 0.5f, -1.8f), hit));
		// The upper layer's plane is met before the grid (x = -0.5), outside its triangle.
		EXPECT_NEAR(hit.z, 1, 1e-3);
		EXPECT_NEAR(hit.x, 0.5f, 1e-3);
		// Beside the zone, or too short: nothing, outputs untouched.
		hit = CVector(7, 7, 7);
		tested.clear();
		EXPECT_FALSE(pz->raytrace(CVector(5, 5, 10), CVector(5, 5, -10), hit, &tested));
		EXPECT_FALSE(pz->raytrace(CVector(0.5f, 0.5f, 10), CVector(0.5f, 0.5f, 5), hit, &tested));
		EXPECT_EQ(hit, CVector(7, 7, 7));
	}
	// No cell at all.
	CPackedZone32 empty;
	CVector hit(1, 2, 3), normal(4, 5, 6);
	std::vector<CTriangle> tested;
	EXPECT_FALSE(empty.raytrace(CVector(0, 0, 10), CVector(0, 0, -10), hit, &tested, &normal));
	EXPECT_EQ(hit, CVector(1, 2, 3));
	EXPECT_EQ(normal, CVector(4, 5, 6));
	EXPECT_TRUE(tested.empty());
}

// A segment reaching far outside the grid tests the same triangles as its part over the grid, at
// once; a damaged box or cell size gives no hit. Both forms.
TEST(PackedZoneQuery, RaytraceWalksOnlyTheGrid)
{
	CSmartPtr<CPackedZone32> z = buildGrid(6, 5, 1.f);
	CSmartPtr<CPackedZone16> z16 = z->toPackedZone16();
	const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
	for (CPackedZoneBase* pz : {static_cast<CPackedZoneBase*>(z.getPtr()), static_cast<CPackedZoneBase*>(z16.getPtr())})
	{
		SCOPED_TRACE(pz->getClassName());
		const auto started = std::chrono::steady_clock::now();
		// Over the grid, high above it: no hit, every triangle under the segment's cells tested.
		const CVector a(-1.f, 2.3f, 50.f), b(7.f, 3.15f, 50.f);
		std::vector<CTriangle> nearBy, farOff;
		CVector hit(7, 7, 7);
		EXPECT_FALSE(pz->raytrace(a, b, hit, &nearBy));
		ASSERT_FALSE(nearBy.empty());
		// The same line from ten thousand cells before the grid to ten thousand after it.
		const CVector dir = (b - a) * 0.125f;
		EXPECT_FALSE(pz->raytrace(a - dir * 1e4f, b + dir * 1e4f, hit, &farOff));
		ASSERT_EQ(farOff.size(), nearBy.size());
		for (size_t i = 0; i < farOff.size(); ++i)
			EXPECT_EQ(farOff[i].V0, nearBy[i].V0) << i;
		EXPECT_EQ(hit, CVector(7, 7, 7));
		// Along a row from past the int range of cells (ends that floats hold exactly): the row's
		// triangles, no more.
		std::vector<CTriangle> row, rowFromFar;
		EXPECT_FALSE(pz->raytrace(CVector(-1.f, 2.3f, 50.f), CVector(1024.f, 2.3f, 50.f), hit, &row));
		EXPECT_FALSE(pz->raytrace(CVector(-1e10f, 2.3f, 50.f), CVector(1024.f, 2.3f, 50.f), hit, &rowFromFar));
		EXPECT_FALSE(row.empty());
		ASSERT_EQ(rowFromFar.size(), row.size());
		for (size_t i = 0; i < row.size(); ++i)
			EXPECT_EQ(rowFromFar[i].V1, row[i].V1) << i;
		// Down onto the ground from ten thousand cells off.
		const CVector ground(3.4f, 2.3f, 2.275f), d(1e4f, 5e3f, -1e4f);
		ASSERT_TRUE(pz->raytrace(ground - d, ground + d * 1e-4f, hit));
		EXPECT_NEAR(hit.x, ground.x, 1e-2f);
		EXPECT_NEAR(hit.z, ground.z, 1e-2f);
		EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
	}
	// A box or cell size a damaged zone gives: no walk, no hit, outputs untouched.
	for (int damage = 0; damage < 4; ++damage)
	{
		CSmartPtr<CPackedZone32> d = buildGrid(6, 5, 1.f);
		if (damage < 2)
			d->BBox.setCenter(CVector(damage ? nan : -inf, 2.f, 0.f));
		else
			d->CellSize = damage == 2 ? 0.f : nan;
		CVector hit(7, 7, 7);
		std::vector<CTriangle> tested;
		EXPECT_FALSE(d->raytrace(CVector(-1.f, 2.5f, 10.f), CVector(7.f, 2.5f, -10.f), hit, &tested)) << damage;
		EXPECT_TRUE(tested.empty()) << damage;
		EXPECT_EQ(hit, CVector(7, 7, 7));
	}
}

// The kept input whose ray walked a damaged box's cells for minutes.
TEST(PackedZoneQuery, KeptLongWalkEndsAtOnce)
{
	const VYXFUZZ::CFuzzTarget* target = VYXFUZZ::findFuzzTarget("packed_zone");
	ASSERT_NE(target, nullptr);
	std::ifstream f(std::string(VYX_FUZZ_REGRESSIONS_DIR) + "/packed_zone/ray-walk-outside-the-grid", std::ios::binary);
	const std::string input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
	ASSERT_EQ(input.size(), 523u);
	const auto started = std::chrono::steady_clock::now();
	VYXFUZZ::runFuzzTarget(*target, reinterpret_cast<const uint8_t*>(input.data()), input.size());
	EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(PackedZoneQuery, SelectTriangles)
{
	CSmartPtr<CPackedZone32> z = buildGrid(4, 4, 1.f);
	CSmartPtr<CPackedZone16> z16 = z->toPackedZone16();
	CPolygon2D all;
	all.Vertices = {CVector2f(-1, -1), CVector2f(9, -1), CVector2f(9, 9), CVector2f(-1, 9)};
	CPolygon2D outside;
	outside.Vertices = {CVector2f(20, 20), CVector2f(30, 20), CVector2f(30, 30)};

	std::vector<CTriangle> tris(1);
	z->selectTriangles(all, tris);
	EXPECT_EQ(tris.size(), 32u);
	z->selectTriangles(outside, tris);
	EXPECT_TRUE(tris.empty());

	z16->selectTriangles(all, tris);
	z16->selectTriangles(all, tris);
	EXPECT_EQ(tris.size(), 64u);
	z16->selectTriangles(outside, tris);
	EXPECT_EQ(tris.size(), 64u);
}

TEST(PackedZoneQuery, RenderInBatches)
{
	CSmartPtr<CPackedZone32> z = buildGrid(2, 1, 1.f);
	CDriverNull drv;
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	CMaterial mat;
	const CVector box[8] = {CVector(0, 0, 0), CVector(0, 1, 0), CVector(2, 1, 0), CVector(2, 0, 0),
	                        CVector(0, 0, 1), CVector(0, 1, 1), CVector(2, 1, 1), CVector(2, 0, 1)};
	CVector away[8];
	for (int i = 0; i < 8; ++i)
		away[i] = box[i] + CVector(50, 50, 0);

	auto triangleDraws = [&drv]()
	{
		std::vector<uint32> counts;
		for (const CDriverNull::CDrawRecord& d : drv.getDraws())
			if (d.Kind == CDriverNull::DrawRawTriangles)
				counts.push_back(d.Count);
		return counts;
	};
	struct
	{
		uint32 Batch;
		const CVector* Corners;
		std::vector<uint32> Draws;
	} cases[] = {
	    // Each cell's run: two cells, both listing the middle triangles.
	    {100, box, {}}, {1, box, {}}, {3, box, {}}, {0, box, {}}, {100, away, {}},
	};
	// Triangles drawn once per listing cell.
	uint32 listed = 0;
	for (uint32 v : z->CellTriLists)
		listed += v != CPackedZone32::ListEnd;
	cases[0].Draws = {listed};
	cases[1].Draws.assign(listed, 1);
	cases[2].Draws.assign(listed / 3, 3);
	if (listed % 3)
		cases[2].Draws.push_back(listed % 3);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Batch);
		drv.clearLogs();
		drv.setPolygonMode(IDriver::Line);
		z->render(vb, drv, mat, CMatrix(), c.Batch, c.Corners);
		EXPECT_EQ(triangleDraws(), c.Draws);
		EXPECT_EQ(drv.getPolygonMode(), IDriver::Line);
		EXPECT_EQ(drv.getRangeErrors(), 0u);
	}
	// The positions drawn are the decoded triangles.
	drv.clearLogs();
	z->render(vb, drv, mat, CMatrix(), 100, box);
	const CDriverNull::CDrawRecord& d = drv.getDraws().back();
	ASSERT_GE(d.Vertices.size(), 3 * sizeof(CVector));
	CVector first;
	std::memcpy(&first, d.Vertices.data(), sizeof(CVector));
	const CTriangle t = z->unpackTriangle(z->Triangles[z->CellTriLists[0]]);
	EXPECT_EQ(first, t.V0);
}

TEST(PackedZoneRaster, Union)
{
	typedef CPolygon2D::TRowBorders R;
	R out;
	sint32 minY = 5;
	computeRastersUnion(R(), 3, R(), 4, out, minY);
	EXPECT_TRUE(out.empty());
	EXPECT_EQ(minY, -1);
	computeRastersUnion(R{{1, 2}}, 3, R(), 0, out, minY);
	EXPECT_EQ(out, (R{{1, 2}}));
	EXPECT_EQ(minY, 3);
	computeRastersUnion(R(), 0, R{{4, 6}, {5, 5}}, -2, out, minY);
	EXPECT_EQ(out, (R{{4, 6}, {5, 5}}));
	EXPECT_EQ(minY, -2);
	// Overlapping rows widen; a gap between the inputs stays empty.
	computeRastersUnion(R{{0, 2}, {1, 3}}, 0, R{{-1, 1}, {7, 8}}, 1, out, minY);
	EXPECT_EQ(minY, 0);
	EXPECT_EQ(out, (R{{0, 2}, {-1, 3}, {7, 8}}));
	computeRastersUnion(R{{0, 2}}, 0, R{{5, 6}}, 3, out, minY);
	ASSERT_EQ(out.size(), 4u);
	EXPECT_GT(out[1].first, out[1].second);
	EXPECT_GT(out[2].first, out[2].second);

	// A quad in 2-unit cells unites into the raster.
	R raster;
	sint32 first = 2147483647;
	addQuadToRaster(CVector(0, 0, 0), CVector(0, 3.5f, 0), CVector(3.5f, 3.5f, 0), CVector(3.5f, 0, 0), raster, first,
	                2.f);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(raster, (R{{0, 1}, {0, 1}}));
}

} // namespace
