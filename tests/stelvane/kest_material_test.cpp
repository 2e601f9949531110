// Kest materials and transitions: building from templates, the transition table and records.
#include "kest_records.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kest_material.h"

using namespace VXKEST;
using namespace VXMISC;
using namespace VXSTELVANETEST;

namespace
{

typedef std::vector<float> TSide;
const TSide Even = {0.25f, 0.75f};

// One cell with vertices on each side at these fractions of the side, in the loop's direction
// (bottom, right, top, left). Vertex ids: corners 0, 3, 6, 9, the sides' vertices between them.
CZoneTemplate cell(const TSide& bottom = Even, const TSide& right = Even, const TSide& top = Even,
                   const TSide& left = Even, const CKestConfig& grid = config())
{
	// Scaled to the grid's cell.
	const float c = grid.CellSize;
	CBorder b;
	b.Vertices.emplace_back(0.f, 0.f, 0.f);
	for (float f : bottom)
		b.Vertices.emplace_back(f * c, 0.f, 0.f);
	b.Vertices.emplace_back(c, 0.f, 0.f);
	for (float f : right)
		b.Vertices.emplace_back(c, f * c, 0.f);
	b.Vertices.emplace_back(c, c, 0.f);
	for (float f : top)
		b.Vertices.emplace_back((1 - f) * c, c, 0.f);
	b.Vertices.emplace_back(0.f, c, 0.f);
	for (float f : left)
		b.Vertices.emplace_back(0.f, (1 - f) * c, 0.f);
	const uint32 n = uint32(b.Vertices.size());
	for (uint32 i = 0; i < n; ++i)
		b.Pairs.emplace_back(i, (i + 1) % n);
	CZoneTemplate t;
	CKestErrorReport r;
	EXPECT_TRUE(t.build(b.Vertices, b.Pairs, grid, r)) << r.mainCode;
	return t;
}

std::vector<CVector> reversed(CZoneEdge e)
{
	e.reverse(config());
	return e.getVertices();
}

} // namespace

TEST(KestMaterial, BuildsFromFourEqualSymmetricalSides)
{
	CKestMaterial m;
	CKestErrorReport r;
	const CZoneTemplate good = cell();
	ASSERT_TRUE(m.build(good, config(), r));
	EXPECT_EQ(r.mainCode, 0);
	EXPECT_EQ(m.getEdge().getVertices(), good.getEdges()[0].getVertices());

	// Not four edges: that code alone.
	CBorder row = border({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}});
	CZoneTemplate two;
	ASSERT_TRUE(two.build(row.Vertices, row.Pairs, config(), r));
	EXPECT_FALSE(m.build(two, config(), r));
	EXPECT_EQ(r.mainCode, 8);
	EXPECT_EQ(r.numVertexErrors(), 0u);

	// A vertex in the middle of each side (a grid of even segments) is its own mirror; one off the
	// middle by more than the snap is not.
	const TSide middle = {0.5f};
	EXPECT_TRUE(m.build(cell(middle, middle, middle, middle), config(), r)) << r.mainCode;
	const float off = 0.5f + config().Snap;
	EXPECT_FALSE(m.build(cell(middle, middle, middle, {off}), config(), r));
	EXPECT_EQ(r.mainCode, 9);
	EXPECT_FALSE(m.build(cell(Even, Even, Even, middle), config(), r));
	EXPECT_EQ(r.mainCode, 10);

	// A snap of 0 takes vertices exactly on the grid: the sides turned a quarter into the edge's
	// frame keep them there, on a cell of one unit and of 160.
	for (const float size : {1.f, 160.f})
	{
		const CKestConfig exact = config(size, 0.f);
		const CZoneTemplate t = cell(Even, Even, Even, Even, exact);
		ASSERT_EQ(t.getEdges().size(), 4u) << size;
		EXPECT_TRUE(m.build(t, exact, r)) << size << " " << r.mainCode;
		for (const CZoneEdge& e : t.getEdges())
			EXPECT_EQ(e.getVertices().back(), CVector(size, 0, 0)) << size;
	}

	// Edge 0 (the left side, first in the loop) not symmetrical: the others are not compared.
	EXPECT_FALSE(m.build(cell({0.4f, 0.6f}, Even, Even, {0.25f, 0.6f}), config(), r));
	EXPECT_EQ(r.mainCode, 9);
	ASSERT_EQ(r.numVertexErrors(), 2u);
	EXPECT_EQ(r.getVertexError(0).Code, 9u);
	EXPECT_EQ(r.getVertexError(0).VertexId, 10u);
	EXPECT_EQ(r.getVertexError(1).VertexId, 11u);

	// Bottom and top differ from it: entries for both, naming their vertices.
	EXPECT_FALSE(m.build(cell({0.4f, 0.6f}, Even, {0.4f, 0.6f}), config(), r));
	EXPECT_EQ(r.mainCode, 11);
	ASSERT_EQ(r.numVertexErrors(), 4u);
	const uint32 ids[4] = {1, 2, 7, 8};
	for (uint32 i = 0; i < 4; ++i)
	{
		EXPECT_EQ(r.getVertexError(i).Code, 11u);
		EXPECT_EQ(r.getVertexError(i).VertexId, ids[i]);
		EXPECT_EQ(r.getVertexError(i).Argument, -1);
	}
}

TEST(KestMaterial, RecordRoundTripsAndRefusesDamage)
{
	CKestMaterial m;
	CKestErrorReport r;
	ASSERT_TRUE(m.build(cell(), config(), r));
	const CMemStream bin = written(m, false);
	ASSERT_GE(bin.length(), 5u);
	const uint8 head[5] = {0x4C, 0x4F, 0x4D, 0x54, 0x00};
	EXPECT_EQ(std::vector<uint8>(bin.buffer(), bin.buffer() + 5), std::vector<uint8>(head, head + 5));
	for (bool xml : {false, true})
	{
		const CMemStream mem = written(m, xml);
		CKestMaterial back;
		readBack(mem, back, xml);
		EXPECT_TRUE(sameVertices(back.getEdge().getVertices(), m.getEdge().getVertices(), xml ? 1e-5f : 0.f));
		EXPECT_EQ(back.getEdge().getVertexIds(), m.getEdge().getVertexIds());
		EXPECT_EQ(back.getEdge().getRotation(), m.getEdge().getRotation());
		CMemStream cut(false);
		cut.serialBuffer(const_cast<uint8*>(mem.buffer()), mem.length() - 3);
		EXPECT_THROW(readBack(cut, back, xml), Exception);
	}
	// Another check value, a newer version.
	std::vector<uint8> bytes(bin.buffer(), bin.buffer() + bin.length());
	bytes[0] = 0x4D;
	CMemStream corrupt(false);
	corrupt.serialBuffer(bytes.data(), uint32(bytes.size()));
	CKestMaterial back;
	EXPECT_THROW(readBack(corrupt, back, false), EInvalidDataStream);
	bytes[0] = 0x4C;
	bytes[4] = 1;
	CMemStream newer(false);
	newer.serialBuffer(bytes.data(), uint32(bytes.size()));
	EXPECT_THROW(readBack(newer, back, false), Exception);

	// An edge vertex that is no number, or infinite, would pass every comparison: refused.
	const uint8 quarter[4] = {0x00, 0x00, 0x80, 0x3E}; // 0.25f, the bottom side's first vertex
	for (const auto& [text, bits] : {std::pair<const char*, uint32>{"nan", 0x7FC00000u}, {"inf", 0x7F800000u}})
	{
		SCOPED_TRACE(text);
		std::vector<uint8> b(bin.buffer(), bin.buffer() + bin.length());
		const auto at = std::search(b.begin(), b.end(), quarter, quarter + 4);
		ASSERT_NE(at, b.end());
		std::memcpy(&*at, &bits, 4);
		CMemStream badBin(false);
		badBin.serialBuffer(b.data(), uint32(b.size()));
		EXPECT_THROW(readBack(badBin, back, false), EInvalidDataStream);

		const CMemStream xmlMem = written(m, true);
		std::string xml(reinterpret_cast<const char*>(xmlMem.buffer()), xmlMem.length());
		const size_t v = xml.find("0.250000");
		ASSERT_NE(v, std::string::npos);
		xml.replace(v, 8, text);
		CMemStream badXml(false);
		badXml.serialBuffer(reinterpret_cast<uint8*>(xml.data()), uint32(xml.size()));
		EXPECT_THROW(readBack(badXml, back, true), EInvalidDataStream);
	}
	// Each of a vertex's coordinates is checked, not its first alone.
	const CVector& second = m.getEdge().getVertices().at(1);
	uint8 coords[12];
	std::memcpy(coords, &second.x, 4), std::memcpy(coords + 4, &second.y, 4), std::memcpy(coords + 8, &second.z, 4);
	for (int c = 0; c < 3; ++c)
	{
		SCOPED_TRACE(c);
		std::vector<uint8> b(bin.buffer(), bin.buffer() + bin.length());
		const auto at = std::search(b.begin(), b.end(), coords, coords + 12);
		ASSERT_NE(at, b.end());
		const uint32 nan = 0x7FC00000u;
		std::memcpy(&*at + 4 * c, &nan, 4);
		CMemStream bad(false);
		bad.serialBuffer(b.data(), uint32(b.size()));
		EXPECT_THROW(readBack(bad, back, false), EInvalidDataStream);
	}
}

TEST(KestTransition, KindsFollowTheTable)
{
	CKestMaterial a;
	CKestErrorReport r;
	ASSERT_TRUE(a.build(cell(), config(), r));
	CKestErrorReport zones[9], main;
	CKestTransition t;

	std::vector<const CZoneTemplate*> eight(8, nullptr);
	EXPECT_FALSE(t.build(a, a, eight, config(), zones, main));
	EXPECT_EQ(main.mainCode, 16);

	// A zone of six edges fails the build, in its own report and the main one.
	CBorder row = border({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}});
	CZoneTemplate six;
	ASSERT_TRUE(six.build(row.Vertices, row.Pairs, config(), r));
	ASSERT_EQ(six.getEdges().size(), 6u);
	std::vector<const CZoneTemplate*> given(9, nullptr);
	given[3] = &six;
	main.clear();
	EXPECT_FALSE(t.build(a, a, given, config(), zones, main));
	EXPECT_EQ(main.mainCode, 8);
	EXPECT_EQ(zones[3].mainCode, 8);
	EXPECT_EQ(zones[0].mainCode, 0);

	// Zones 0 and 8 only: kind 3 is zone 8's side 0, kind 4 zone 0's side 2 reversed.
	const CZoneTemplate zone0 = cell(Even, {0.1f, 0.75f}), zone8 = cell(Even, Even, Even, {0.25f, 0.6f});
	given.assign(9, nullptr);
	given[0] = &zone0;
	given[8] = &zone8;
	for (CKestErrorReport& z : zones)
		z.clear();
	t.build(a, a, given, config(), zones, main);
	EXPECT_EQ(t.getEdge(0).getVertices(), a.getEdge().getVertices());
	EXPECT_EQ(t.getEdge(2).getVertices(), zone8.getEdges()[0].getVertices());
	EXPECT_EQ(t.getEdge(3).getVertices(), reversed(zone0.getEdges()[2]));

	// Nine plain cells of one material: every side matches, and each zone checks.
	const CZoneTemplate plain = cell();
	given.assign(9, &plain);
	ASSERT_TRUE(t.build(a, a, given, config(), zones, main));
	for (uint32 i = 0; i < 9; ++i)
		EXPECT_TRUE(t.check(plain, i, config(), r)) << i;
	EXPECT_FALSE(t.check(zone0, 0, config(), r));
	EXPECT_EQ(r.mainCode, 11);
	// Outside the table.
	EXPECT_FALSE(t.check(plain, 9, config(), r));

	// Two cells in a row, every side of the plain cells' kind: six edges fit no one-cell zone,
	// however well their first four match.
	CBorder pair;
	const float corners[7][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}, {0, 0}};
	for (int k = 0; k < 6; ++k)
		for (float f : {0.f, 0.25f, 0.75f})
			pair.Vertices.emplace_back(corners[k][0] + f * (corners[k + 1][0] - corners[k][0]),
			                           corners[k][1] + f * (corners[k + 1][1] - corners[k][1]), 0.f);
	const uint32 n = uint32(pair.Vertices.size());
	for (uint32 i = 0; i < n; ++i)
		pair.Pairs.emplace_back(i, (i + 1) % n);
	CZoneTemplate two;
	ASSERT_TRUE(two.build(pair.Vertices, pair.Pairs, config(), r)) << r.mainCode;
	ASSERT_EQ(two.getEdges().size(), 6u);
	for (uint32 i = 0; i < 9; ++i)
	{
		r.clear();
		EXPECT_FALSE(t.check(two, i, config(), r)) << i;
		EXPECT_EQ(r.mainCode, 8) << i;
	}
}

TEST(KestTransition, RecordRoundTripsAndRefusesDamage)
{
	CKestMaterial a;
	CKestErrorReport r, zones[9], main;
	ASSERT_TRUE(a.build(cell(), config(), r));
	const CZoneTemplate plain = cell(), other = cell(Even, {0.1f, 0.75f});
	std::vector<const CZoneTemplate*> given(9, &plain);
	given[4] = &other;
	CKestTransition t;
	t.build(a, a, given, config(), zones, main);
	const CMemStream bin = written(t, false);
	EXPECT_EQ(std::vector<uint8>(bin.buffer(), bin.buffer() + 4), (std::vector<uint8>{0x4C, 0x47, 0x54, 0x53}));
	for (bool xml : {false, true})
	{
		const CMemStream mem = written(t, xml);
		CKestTransition back;
		readBack(mem, back, xml);
		for (uint32 k = 0; k < 4; ++k)
			EXPECT_TRUE(sameVertices(back.getEdge(k).getVertices(), t.getEdge(k).getVertices(), xml ? 1e-5f : 0.f))
			    << k;
		CMemStream cut(false);
		cut.serialBuffer(const_cast<uint8*>(mem.buffer()), mem.length() / 2);
		EXPECT_THROW(readBack(cut, back, xml), Exception);
	}
	std::vector<uint8> bytes(bin.buffer(), bin.buffer() + bin.length());
	bytes[2] = 0;
	CMemStream corrupt(false);
	corrupt.serialBuffer(bytes.data(), uint32(bytes.size()));
	CKestTransition back;
	EXPECT_THROW(readBack(corrupt, back, false), EInvalidDataStream);
}
