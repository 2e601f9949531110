// Zone edges and templates on the Kest grid: building, failures with their reports, masks and
// records.
#include "kest_records.h"

#include <string>

#include "test_support.h"

using namespace VXKEST;
using namespace VXMISC;
using namespace VXSTELVANETEST;

namespace
{

// Checks how a zone border becomes a template of grid edges, and what is reported when it cannot.
// Corner lists in cell units are turned into vertices and index pairs, CZoneTemplate::build cuts
// them into CZoneEdge objects, and getMask derives the covered cells from those. A
// CKestErrorReport travels through the calls and holds one main code beside entries per vertex,
// which codesOf filters by code. Single edges are tested first, then whole templates, their
// failures, masks and stored records.
typedef std::vector<std::pair<float, float>> TCorners;

// Counter-clockwise four cells in a row.
const TCorners FourByOne = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}};
// Three cells of a 2 x 2 box, the top right one missing.
const TCorners LShape = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}};

// Ids come back in the order of the report's entries, not sorted, and the result is empty when no
// entry has the code.
std::vector<uint32> codesOf(const CKestErrorReport& r, uint32 code)
{
	std::vector<uint32> ids;
	for (uint32 i = 0; i < r.numVertexErrors(); ++i)
		if (r.getVertexError(i).Code == code)
			ids.push_back(r.getVertexError(i).VertexId);
	return ids;
}

bool build(CZoneTemplate& t, const CBorder& b, CKestErrorReport& errors)
{
	return t.build(b.Vertices, b.Pairs, config(), errors);
}

} // namespace

TEST(KestErrorReport, EntriesPerVertexAndTexts)
{
	CKestErrorReport r;
	// Vertex 7 is reported twice and keeps one entry, the later code 4 replacing 2. Three calls
	// therefore leave two entries.
	r.addVertexError(2, 7, 0);
	r.addVertexError(4, 7, 0);
	r.addVertexError(5, 8, 3);
	ASSERT_EQ(r.numVertexErrors(), 2u);
	EXPECT_EQ(r.getVertexError(0).Code, 4u);
	EXPECT_EQ(r.getVertexError(0).VertexId, 7u);
	EXPECT_EQ(r.getVertexError(1).Argument, 3);
	// The main code is set directly, so clear has to reset it as well as the entries.
	r.mainCode = 3;
	r.clear();
	EXPECT_EQ(r.mainCode, 0);
	EXPECT_EQ(r.numVertexErrors(), 0u);
	EXPECT_STREQ(CKestErrorReport::getErrorText(0), "No error");
	EXPECT_STREQ(CKestErrorReport::getErrorText(2), "Opened edges detected");
	EXPECT_STREQ(CKestErrorReport::getErrorText(15), "A boundary vertex is used by multiple edges");
	// 15 is the last code with a text of its own. 16, which CZoneEdge::build puts in its vertex
	// entries, gets the same answer as numbers outside the table.
	for (sint32 code : {16, 17, -1})
		EXPECT_STREQ(CKestErrorReport::getErrorText(code), "Unknown error");
}

TEST(ZoneEdge, EndsMustLieOnTheirCorners)
{
	const CKestConfig c = config();
	CKestErrorReport r;
	CZoneEdge e;
	// A start exactly Snap away from the corner still passes, so the tolerance includes its limit.
	// The middle vertex is free to leave the axis.
	EXPECT_TRUE(e.build({{c.Snap, 0, 0}, {0.5f, 0.1f, 2}, {1, 0, 0}}, {4, 5, 6}, 2, 3, -1, c, r));
	EXPECT_EQ(e.getRotation(), 2u);
	EXPECT_EQ(e.getOffsetX(), 3);
	EXPECT_EQ(e.getOffsetY(), -1);
	EXPECT_EQ(e.getVertexIds(), (std::vector<uint32>{4, 5, 6}));

	// Off the start corner, then off both: one entry each time, the edge kept.
	EXPECT_FALSE(e.build({{c.Snap + 0.01f, 0, 0}, {1, 0, 0}}, {1, 2}, 0, 0, 0, c, r));
	ASSERT_EQ(r.numVertexErrors(), 1u);
	EXPECT_EQ(r.getVertexError(0).Code, 16u);
	// The ids passed in were 1 and 2, so this 0 is not one of them. The main code also stays 0:
	// for a single edge, the return value tells of the failure.
	EXPECT_EQ(r.getVertexError(0).VertexId, 0u);
	EXPECT_EQ(r.getVertexError(0).Argument, -1);
	EXPECT_EQ(r.mainCode, 0);
	EXPECT_FALSE(e.build({{0.5f, 0, 0}, {0.5f, 0, 0}}, {1, 2}, 0, 0, 0, c, r));
	EXPECT_EQ(r.numVertexErrors(), 1u);
	// Three vertices are those of the first build; each refused list had two.
	EXPECT_EQ(e.getVertices().size(), 3u);
}

TEST(ZoneEdge, SymmetryComparisonReverseAndMatrix)
{
	const CKestConfig c = config();
	CKestErrorReport r;
	CZoneEdge e;
	// Mirrored about x = 0.5, the vertex at 0.25 falls on the one at 0.75 with equal y and z,
	// which makes the edge symmetrical.
	ASSERT_TRUE(e.build({{0, 0, 1}, {0.25f, 0.1f, 2}, {0.75f, 0.1f, 2}, {1, 0, 1}}, {0, 1, 2, 3}, 0, 0, 0, c, r));
	EXPECT_TRUE(e.checkSymmetry(c, r));
	EXPECT_EQ(r.mainCode, 0);

	CZoneEdge moved;
	ASSERT_TRUE(moved.build({{0, 0, 1}, {0.25f, 0.3f, 2}, {0.75f, 0.1f, 2}, {1, 0, 1}}, {0, 1, 2, 3}, 0, 0, 0, c, r));
	EXPECT_FALSE(moved.checkSymmetry(c, r));
	EXPECT_EQ(r.mainCode, 9);
	// The mirrored pair has y 0.3 against 0.1. Neither can be called the wrong one, so both ids
	// are reported.
	EXPECT_EQ(codesOf(r, 9), (std::vector<uint32>{1, 2}));

	// Vertex by vertex: the other edge's ids, entries kept from one call to the next.
	r.clear();
	EXPECT_FALSE(e.checkSameAs(moved, c, r));
	EXPECT_EQ(r.mainCode, 11);
	// Compared with another edge, only vertex 1 differs (0.1 against 0.3), so there is one entry
	// where the symmetry check gave two.
	EXPECT_EQ(codesOf(r, 11), (std::vector<uint32>{1}));
	EXPECT_TRUE(e.checkSameAs(e, c, r));
	EXPECT_EQ(r.numVertexErrors(), 1u);
	CZoneEdge five;
	ASSERT_TRUE(
	    five.build({{0, 0, 0}, {0.2f, 0, 0}, {0.4f, 0, 0}, {0.6f, 0, 0}, {1, 0, 0}}, {0, 1, 2, 3, 4}, 0, 0, 0, c, r));
	CZoneEdge six = five;
	std::vector<CVector> v = five.getVertices();
	// The extra vertex makes six against five. Unequal counts give main code 10 and no vertex
	// entries, since there is no pairing to report on.
	v.insert(v.begin() + 1, CVector(0.1f, 0, 0));
	ASSERT_TRUE(six.build(v, {0, 1, 2, 3, 4, 5}, 0, 0, 0, c, r));
	r.clear();
	EXPECT_FALSE(five.checkSameAs(six, c, r));
	EXPECT_EQ(r.mainCode, 10);
	EXPECT_EQ(r.numVertexErrors(), 0u);

	// Read from the other end; twice gives the start back.
	CZoneEdge back = moved;
	// Reversing flips the order and measures x from the other end: the last inner vertex (0.75,
	// 0.1) becomes the first at 1 - 0.75 = 0.25, and the one with y 0.3 moves to index 2.
	back.reverse(c);
	EXPECT_FLOAT_EQ(back.getVertices()[1].x, 0.25f);
	EXPECT_FLOAT_EQ(back.getVertices()[1].y, 0.1f);
	EXPECT_FLOAT_EQ(back.getVertices()[2].y, 0.3f);
	back.reverse(c);
	for (size_t i = 0; i < 4; ++i)
		EXPECT_LT((back.getVertices()[i] - moved.getVertices()[i]).norm(), 1e-6f);

	const CKestConfig big = config(160, 1);
	CZoneEdge placed;
	// One quarter turn and an offset of (2, 3) cells of 160: the end (160, 0) turns to (0, 160),
	// then moves by (320, 480) to (320, 640).
	ASSERT_TRUE(placed.build({{0, 0, 0}, {160, 0, 0}}, {0, 1}, 1, 2, 3, big, r));
	CMatrix m;
	placed.computeMatrix(m, big);
	const CVector p = m.mulPoint(CVector(160, 0, 0));
	EXPECT_NEAR(p.x, 320, 1e-3);
	EXPECT_NEAR(p.y, 640, 1e-3);
	EXPECT_NEAR(p.z, 0, 1e-3);
}

TEST(ZoneTemplate, FourCellsInARowStartAtTheTopLeftCorner)
{
	CZoneTemplate t;
	CKestErrorReport r;
	const CBorder b = border(FourByOne);
	ASSERT_TRUE(build(t, b, r)) << r.mainCode;
	EXPECT_EQ(r.mainCode, 0);
	// One note per vertex: every vertex starts a border edge.
	EXPECT_EQ(r.numVertexErrors(), b.Vertices.size());
	// Code 6 accompanies a successful build, so a report with entries does not mean failure; the
	// main code and the return value decide.
	EXPECT_EQ(codesOf(r, 6).size(), b.Vertices.size());
	const std::vector<CZoneEdge>& edges = t.getEdges();
	ASSERT_EQ(edges.size(), 10u);
	// The first edge runs down the left side from (0, 1) to (0, 0): three quarter turns point its
	// own x axis downwards.
	EXPECT_EQ(edges[0].getRotation(), 3u);
	EXPECT_EQ(edges[0].getOffsetX(), 0);
	EXPECT_EQ(edges[0].getOffsetY(), 1);
	// Then along the bottom, up the right side and back along the top.
	const uint32 rotations[10] = {3, 0, 0, 0, 0, 1, 2, 2, 2, 2};
	for (size_t i = 0; i < 10; ++i)
	{
		EXPECT_EQ(edges[i].getRotation(), rotations[i]) << i;
		const std::vector<CVector>& v = edges[i].getVertices();
		// In the edge's own frame: from the origin to (1, 0).
		EXPECT_LT(v.front().norm(), 1e-4f);
		EXPECT_LT((v.back() - CVector(1, 0, 0)).norm(), 1e-4f);
		// border() puts a middle vertex on the sides along x only. Even rotations run along x and
		// have three vertices, odd ones run along y and have two.
		EXPECT_EQ(v.size(), rotations[i] % 2 == 0 ? 3u : 2u);
	}
	std::vector<bool> mask;
	uint32 w = 0, h = 0;
	ASSERT_TRUE(t.getMask(mask, w, h));
	EXPECT_EQ(w, 4u);
	EXPECT_EQ(h, 1u);
	EXPECT_EQ(mask, std::vector<bool>(4, true));
}

// One vertex a corner, no other: each side is one edge of the grid, along x as along y.
TEST(ZoneTemplate, SidesOfOneCellWithoutMiddleVertices)
{
	for (const TCorners& corners : {TCorners{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
	                                TCorners{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 3}, {0, 2}, {0, 1}},
	                                TCorners{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}}})
	{
		// The border is put together by hand because border() would add middle vertices.
		CBorder b;
		for (const auto& c : corners)
			b.Vertices.emplace_back(c.first, c.second, 0.f);
		// The modulo leads the last vertex back to 0 and closes the loop.
		for (uint32 i = 0; i < uint32(corners.size()); ++i)
			b.Pairs.emplace_back(i, (i + 1) % uint32(corners.size()));
		CZoneTemplate t;
		CKestErrorReport r;
		ASSERT_TRUE(build(t, b, r)) << r.mainCode << " " << corners.size();
		ASSERT_EQ(t.getEdges().size(), corners.size());
		for (const CZoneEdge& e : t.getEdges())
			EXPECT_EQ(e.getVertices().size(), 2u);
		std::vector<bool> mask;
		uint32 w = 0, h = 0;
		ASSERT_TRUE(t.getMask(mask, w, h));
		// A box one cell thick with n corner vertices has a perimeter of n sides, hence n / 2 - 1
		// cells: 4 corners give 1, 8 give 3.
		EXPECT_EQ(size_t(w * h), corners.size() / 2 - 1);
		EXPECT_EQ(mask, std::vector<bool>(w * h, true));
	}
}

TEST(ZoneTemplate, FailuresAndTheirReports)
{
	struct Case
	{
		// The main code and the vertex code looked up can differ: a border without grid edges
		// fails with 1 while its vertices carry 5.
		const char* Name;
		CBorder Border;
		sint32 Main;
		uint32 Code;
		std::vector<uint32> Ids;
	};
	CBorder noGrid;
	// The triangle is closed but lies wholly inside one cell, so it meets no grid line.
	noGrid.Vertices = {{0.5f, 0.5f, 0}, {0.6f, 0.5f, 0}, {0.6f, 0.6f, 0}};
	noGrid.Pairs = {{0, 1}, {1, 2}, {2, 0}};
	CBorder fork;
	fork.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	// Vertex 0 starts both pairs, which ends the build before any other vertex gets an entry.
	fork.Pairs = {{0, 1}, {0, 2}};
	CBorder twoLoops = border({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
	const CBorder second = border({{3, 0}, {4, 0}, {4, 1}, {3, 1}});
	// The second loop's indices are shifted by the first loop's vertex count, so the pairs must be
	// added before the vertices are appended below.
	for (const auto& p : second.Pairs)
		twoLoops.Pairs.emplace_back(p.first + uint32(twoLoops.Vertices.size()),
		                            p.second + uint32(twoLoops.Vertices.size()));
	twoLoops.Vertices.insert(twoLoops.Vertices.end(), second.Vertices.begin(), second.Vertices.end());
	// Sides between two x grid lines off the y lines: a slant and a diagonal.
	CBorder slant;
	slant.Vertices = {{0, 0, 0}, {1, 0.5f, 0}, {1, 1, 0}, {0, 1, 0}};
	slant.Pairs = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
	CBorder diagonal;
	diagonal.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
	diagonal.Pairs = {{0, 1}, {1, 2}, {2, 0}};
	// 0 and 0.01 both snap to the corner at the origin.
	CBorder sameCorner = border({{0, 0}, {0.01f, 0}, {1, 0}, {1, 1}, {0, 1}});
	CBorder farCorners;
	// No vertex lies near x = 1, so the bottom and the top side both jump from one corner to
	// another two cells away. The report names the ends of the top side, 4 and 7.
	farCorners.Vertices = {{0, 0, 0}, {0.5f, 0, 0}, {1.5f, 0, 0}, {2, 0, 0},
	                       {2, 1, 0}, {1.5f, 1, 0}, {0.5f, 1, 0}, {0, 1, 0}};
	for (uint32 i = 0; i < 8; ++i)
		farCorners.Pairs.emplace_back(i, (i + 1) % 8);
	// Corners whose clamped indices lie the whole 32-bit range apart.
	CBorder farApart;
	// Indices clamped to -2147483648 and 2147483647 differ by 4294967295, which wraps to -1 in 32
	// bits and would pass for neighbouring corners.
	farApart.Vertices = {{-3e9f, 0, 0}, {0.5f, 0, 0}, {3e9f, 0, 0}, {3e9f, 1, 0}, {0.5f, 1, 0}, {-3e9f, 1, 0}};
	for (uint32 i = 0; i < 6; ++i)
		farApart.Pairs.emplace_back(i, (i + 1) % 6);
	const std::vector<Case> cases = {
	    {"no grid edge", noGrid, 1, 5, {0, 1, 2}},
	    {"two edges leave a vertex", fork, 15, 15, {0}},
	    {"open chain", border({{0, 0}, {1, 0}, {1, 1}}, true), 2, 2, {0, 3}},
	    {"two loops", twoLoops, 3, 2, {}},
	    {"slanted side between x lines", slant, 4, 4, {0, 1}},
	    {"diagonal between corners", diagonal, 4, 4, {0, 2}},
	    {"two vertices on one corner", sameCorner, 13, 13, {0, 1}},
	    {"corners two cells apart", farCorners, 14, 14, {4, 7}},
	    {"corners the grid's width apart", farApart, 14, 14, {3, 5}},
	};
	for (const Case& c : cases)
	{
		CZoneTemplate t;
		CKestErrorReport r;
		EXPECT_FALSE(build(t, c.Border, r)) << c.Name;
		EXPECT_EQ(r.mainCode, c.Main) << c.Name;
		std::vector<uint32> ids = codesOf(r, c.Code);
		// The expected ids are listed in ascending order, the report's need not be.
		std::sort(ids.begin(), ids.end());
		EXPECT_EQ(ids, c.Ids) << c.Name;
		// Every vertex has one entry, unless the build stopped before the notes.
		EXPECT_EQ(r.numVertexErrors(), c.Main == 15 ? 1u : c.Border.Vertices.size()) << c.Name;
	}
	// An open chain names its segment.
	CZoneTemplate t;
	CKestErrorReport r;
	build(t, border({{0, 0}, {1, 0}, {1, 1}}, true), r);
	for (uint32 i = 0; i < r.numVertexErrors(); ++i)
	{
		if (r.getVertexError(i).Code == 2)
		{
			EXPECT_EQ(r.getVertexError(i).Argument, 0);
		}
	}
	// A pair naming a vertex that does not exist is no edge.
	CBorder stray = border(FourByOne);
	// Vertex 3 already starts a border edge, so counting this pair would fail with code 15 as the
	// fork does.
	stray.Pairs.emplace_back(3, 99);
	EXPECT_TRUE(build(t, stray, r)) << r.mainCode;
}

TEST(ZoneTemplate, MasksStayInsideTheirRectangle)
{
	CZoneTemplate t;
	CKestErrorReport r;
	std::vector<bool> mask;
	uint32 w = 0, h = 0;
	ASSERT_TRUE(build(t, border(LShape), r));
	ASSERT_TRUE(t.getMask(mask, w, h));
	EXPECT_EQ(w, 2u);
	EXPECT_EQ(h, 2u);
	// Cells are stored row by row from the bottom, at x + y * w: the missing top right cell (1, 1)
	// is index 3.
	EXPECT_EQ(mask, (std::vector<bool>{true, true, true, false}));

	// Clockwise, the inside is the outside: the flood stops at the rectangle's sides.
	TCorners clockwise(LShape.rbegin(), LShape.rend());
	ASSERT_TRUE(build(t, border(clockwise), r));
	ASSERT_TRUE(t.getMask(mask, w, h));
	// Only the size is checked, as the flood may fill cells outside the L.
	EXPECT_EQ(mask.size(), size_t(w) * h);

	// Cells at negative indices are dropped.
	ASSERT_TRUE(build(t, border({{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-2, 1}}), r));
	ASSERT_TRUE(t.getMask(mask, w, h));
	// The border spans cells -2, -1 and 0 along x. Width counts from index 0 and not from the
	// leftmost cell, so one column is left.
	EXPECT_EQ(w, 1u);
	EXPECT_EQ(h, 1u);
	EXPECT_EQ(mask, std::vector<bool>{true});

	// A zone far from the origin asks for no mask of billions of cells.
	ASSERT_TRUE(build(t, border({{1e5f, 1e5f}, {1e5f + 1, 1e5f}, {1e5f + 1, 1e5f + 1}, {1e5f, 1e5f + 1}}), r));
	// The zone is a single cell, but its mask would reach from the origin: about 100001 by 100001
	// cells.
	EXPECT_FALSE(t.getMask(mask, w, h));
	// The mask still held one entry from the call before, so a refusal has to empty it.
	EXPECT_TRUE(mask.empty());
}

TEST(ZoneTemplate, RecordRoundTripsAndRefusesDamage)
{
	CZoneTemplate t;
	CKestErrorReport r;
	ASSERT_TRUE(build(t, border(LShape), r));
	for (bool xml : {false, true})
	{
		CMemStream mem = written(t, xml);
		CZoneTemplate back;
		readBack(mem, back, xml);
		ASSERT_EQ(back.getEdges().size(), t.getEdges().size());
		for (size_t i = 0; i < t.getEdges().size(); ++i)
		{
			const CZoneEdge &a = t.getEdges()[i], &b = back.getEdges()[i];
			// Binary values must come back exactly; numbers written as XML text may lose their
			// last digits.
			EXPECT_TRUE(sameVertices(a.getVertices(), b.getVertices(), xml ? 1e-5f : 0.f)) << i;
			EXPECT_EQ(a.getVertexIds(), b.getVertexIds());
			EXPECT_EQ(a.getRotation(), b.getRotation());
			EXPECT_EQ(a.getOffsetX(), b.getOffsetX());
			EXPECT_EQ(a.getOffsetY(), b.getOffsetY());
		}
		if (xml)
		{
			const std::string text(reinterpret_cast<const char*>(mem.buffer()), mem.length());
			for (const char* node : {"KEST_ZONE_TEMPLATE", "CHECK", "EDGES", "VERTICES_ID", "ROTATION", "OFFSET"})
				EXPECT_NE(text.find(node), std::string::npos) << node;
		}
		// Truncated, and with another check text.
		CMemStream cut(false);
		cut.serialBuffer(const_cast<uint8*>(mem.buffer()), mem.length() / 2);
		CZoneTemplate bad;
		EXPECT_THROW(readBack(cut, bad, xml), Exception);
		std::string bytes(reinterpret_cast<const char*>(mem.buffer()), mem.length());
		// Four letters replace four, which keeps the length intact. The search is case-sensitive,
		// so in XML it passes over the KEST_ZONE_TEMPLATE node and finds the check text.
		bytes.replace(bytes.find("KestZoneTemplate"), 4, "Xest");
		CMemStream corrupt(false);
		corrupt.serialBuffer(reinterpret_cast<uint8*>(bytes.data()), uint32(bytes.size()));
		EXPECT_THROW(readBack(corrupt, bad, xml), EInvalidDataStream);
	}
}
