/*
 * Checks the stored form of a retriever by writing it to a memory stream, reading the bytes into a
 * second object and comparing the two. The tests go from the exact bytes of an empty retriever,
 * through round trips of filled ones, to old versions, cut streams and broken references. A
 * refusal is provoked by cutting or editing the written bytes, or by breaking one field before
 * writing; the reader must then throw.
 */
#include <gtest/gtest.h>

#include <functional>

#include "block_retriever.h"
#include "pacs_test_logs.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/pacs/local_retriever.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// serial() both writes and reads, so it needs a changeable object; a const retriever has to be
// copied before its bytes can be taken.
std::string bytesOf(CLocalRetriever& lr)
{
	CMemStream out;
	lr.serial(out);
	return std::string(reinterpret_cast<const char*>(out.buffer()), out.length());
}

// Passing true makes the stream an input stream. The target keeps what it held until serial()
// runs, so a test can preset a field and see that reading replaces it.
void readFrom(CLocalRetriever& lr, const std::string& bytes)
{
	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
	lr.serial(in);
}

CLocalRetriever builtInterior()
{
	CLocalRetriever lr;
	VXTEST::CBlockLayout l;
	// Two quads of 1.5 m make a block 3 m wide, so the four surfaces span x from -3 to 3.
	l.BlocksX = 2, l.BlocksY = 2, l.QuadsPerBlock = 2, l.QuadSize = 1.5f, l.OriginX = -3.f, l.Interior = true,
	l.GroundZ = 2.f;
	VXTEST::buildBlockRetriever(lr, l);
	lr.setIdentifier("room_a");
	lr._ChainTips.resize(1);
	lr._ChainTips[0].Point = CVector(1, 2, 3);
	lr._ChainTips[0].Ends.push_back({3, true});
	// A link is an index into ExteriorLinks or one of the values -1 and -2. With one entry in that
	// list, 0 is the only valid index. x rises throughout, so the edges form a single run from 0
	// to 2.
	std::vector<CExteriorEdge> edges = {{CVector(0, 0, 0), 0}, {CVector(1, 0, 0), -1}, {CVector(2, 0, 0), -2}};
	lr._ExteriorEdgeMesh.assignEdges(edges);
	lr._ExteriorEdgeMesh.ExteriorLinks.resize(1);
	lr._ExteriorEdgeMesh.ExteriorLinks[0].BorderChainIndex = 1;
	// The link names its border chain twice, by place in _BorderChains and by chain id, so the two
	// have to agree.
	lr._ExteriorEdgeMesh.ExteriorLinks[0].ChainId = lr._BorderChains[1];
	return lr;
}

} // namespace

TEST(LocalRetrieverFile, EmptyRetrieverWritesTheDocumentedSequence)
{
	CLocalRetriever lr;
	const std::string bytes = bytesOf(lr);
	// 1 version byte + 24 for six counts + 25 chain grid + 25 box + 4 kind + 38 exterior mesh + 8
	// for two integers + 17 face grid + 4 at the end = 146.
	EXPECT_EQ(bytes.size(), 146u);

	CMemStream e;
	uint8 v4 = 4, v0 = 0;
	sint32 zero = 0;
	uint32 uzero = 0;
	float f0 = 0.f;
	uint16 w0 = 0;
	e.serial(v4);
	for (int i = 0; i < 6; ++i)
		e.serial(zero);
	e.serial(v0), e.serial(zero, zero, uzero, uzero, uzero), e.serial(uzero); // chain grid, 25 bytes
	auto box = [&]()
	{
		e.serial(v0);
		for (int i = 0; i < 6; ++i)
			e.serial(f0);
	};
	box();
	e.serial(zero);                                  // kind
	e.serial(v0), e.serial(zero, zero, zero), box(); // exterior mesh, 38 bytes
	e.serial(zero, zero);
	e.serial(v0), e.serial(w0, w0, f0), e.serial(zero, zero); // face grid, 17 bytes
	e.serial(uzero);
	EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(e.buffer()), e.length()));
}

TEST(LocalRetrieverFile, BuiltRetrieverRoundTrips)
{
	CLocalRetriever lr = builtInterior();
	ASSERT_EQ(lr._Surfaces.size(), 4u);
	ASSERT_FALSE(lr._Regions[0].empty());
	// The tree is filled, and the regions are asserted to be filled, so that finding both empty
	// after the read shows they were left out of the stream.
	lr._Surfaces[0].HeightTree.init(4.f, 2, CVector::Zero, 8.f);
	lr._Surfaces[0].HeightTree.addPoint(CVector(1, 1, 1));
	const std::string bytes = bytesOf(lr);

	CLocalRetriever back;
	back._BankMark = true;
	readFrom(back, bytes);
	EXPECT_TRUE(back.isLoaded());
	EXPECT_FALSE(back._BankMark);
	// Writing the read object again compares every stored field at once; the checks below only
	// help to locate a difference.
	EXPECT_EQ(bytesOf(back), bytes);
	EXPECT_EQ(back.getType(), CLocalRetriever::Interior);
	EXPECT_EQ(back.getIdentifier(), "room_a");
	EXPECT_EQ(back._Chains.size(), lr._Chains.size());
	EXPECT_EQ(back._ChainGrid._Data, lr._ChainGrid._Data);
	EXPECT_EQ(back._FaceGrid._CellIds, lr._FaceGrid._CellIds);
	EXPECT_EQ(back._ExteriorEdgeMesh.Runs.size(), 1u);
	EXPECT_EQ(back._ChainTips[0].Ends[0].Chain, 3);
	EXPECT_EQ(back.getBBox().getMax(), lr.getBBox().getMax());
	// Not stored: regions, height trees and region ids.
	for (const auto& r : back._Regions)
		EXPECT_TRUE(r.empty());
	for (const CRetrieverSurface& s : back._Surfaces)
	{
		EXPECT_EQ(s.HeightTree.getRoot(), nullptr);
		EXPECT_EQ(s.RegionIds[0], -1);
	}
	// The read retriever answers queries as the built one does.
	CCollisionScratch scratch;
	// Surface 3 covers x 0 to 3 and y 3 to 6, so it holds (1, 4), while (1, 1) falls in the block
	// below it.
	EXPECT_TRUE(back.testPosition(ULocalPos(3, CVector(1, 4, 2)), scratch));
	EXPECT_FALSE(back.testPosition(ULocalPos(3, CVector(1, 1, 2)), scratch));
}

TEST(LocalRetrieverFile, SurfaceFieldsRoundTrip)
{
	CLocalRetriever lr;
	lr.appendSurface(1, 2, 3, 1, 5, true, 12.5f, true, CVector(1, 2, 3), CSurfaceQuadTree(), -3);
	CLocalRetriever back;
	readFrom(back, bytesOf(lr));
	const CRetrieverSurface& s = back._Surfaces[0];
	EXPECT_EQ(s.WaterHeight, 12.5f);
	EXPECT_EQ(s.HeightClass, -3);
	EXPECT_EQ(s.Flags, 0x1900000Fu);
	EXPECT_TRUE(s.IsFloor);
	EXPECT_EQ(s.Material, 3);
	EXPECT_EQ(s.Level, 5);
	EXPECT_EQ(s.Center, CVector(1, 2, 3));
}

TEST(LocalRetrieverFile, KindAndOlderVersions)
{
	CLocalRetriever lr;
	std::string bytes = bytesOf(lr);
	// Kind after the version, six counts, the chain grid and the box.
	bytes[1 + 24 + 25 + 25] = 7;
	CLocalRetriever back;
	// Preset to the other kind, so that Landscape can only come from the read, which maps the
	// unknown value 7 to it.
	back.setType(CLocalRetriever::Interior);
	readFrom(back, bytes);
	EXPECT_EQ(back.getType(), CLocalRetriever::Landscape);

	bytes[0] = 3;
	try
	{
		readFrom(back, bytes);
		FAIL() << "version 3 read";
	}
	catch (const EOlderStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("The version in stream is older than the class"), std::string::npos);
	}
	// The same object was read successfully just before; a refused read must still leave it not
	// loaded.
	EXPECT_FALSE(back.isLoaded());

	// A surface of version 1.
	CLocalRetriever one;
	one.appendSurface(0, 0, 0, 0, 0, false, 0, false, CVector::Zero, CSurfaceQuadTree());
	bytes = bytesOf(one);
	// Three empty lists of 4 bytes each and the surface count follow the file version, which puts
	// the first surface's own version at byte 17.
	bytes[1 + 12 + 4] = 1;
	EXPECT_THROW(readFrom(back, bytes), EOlderStream);
}

TEST(LocalRetrieverFile, TruncatedOrDamagedFilesAreRefused)
{
	const CLocalRetriever good = builtInterior();
	CLocalRetriever copy = good;
	const std::string bytes = bytesOf(copy);
	// The cuts range from the version byte alone to a single missing byte at the end.
	for (size_t cut : {size_t(1), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
	{
		CLocalRetriever back;
		EXPECT_THROW(readFrom(back, bytes.substr(0, cut)), EStream) << cut;
		EXPECT_FALSE(back.isLoaded());
		EXPECT_TRUE(back._Chains.empty());
	}

	// Each entry breaks one reference. Where the value equals a list's size, such as Left = 4 with
	// four surfaces, it is the first index out of range and catches a check that is off by one.
	const std::vector<std::pair<const char*, std::function<void(CLocalRetriever&)>>> damage = {
	    {"chain subchain", [](CLocalRetriever& r) { r._Chains[0].SubChains[0] = 999; }},
	    {"chain surface", [](CLocalRetriever& r) { r._Chains[0].Left = 4; }},
	    {"subchain parent", [](CLocalRetriever& r) { r._SubChains[0].ParentId = 999; }},
	    {"full subchains", [](CLocalRetriever& r) { r._FullSubChains.pop_back(); }},
	    {"surface link", [](CLocalRetriever& r) { r._Surfaces[1].ChainLinks[0].Chain = 999; }},
	    {"surface link at the chain count",
	     [](CLocalRetriever& r) { r._Surfaces[1].ChainLinks[0].Chain = sint32(r._Chains.size()); }},
	    {"link other side", [](CLocalRetriever& r) { r._Surfaces[1].ChainLinks[0].OtherSurface = 4; }},
	    {"loop entry", [](CLocalRetriever& r) { r._Surfaces[2].Loops[0].Links[0] = 99; }},
	    {"loop entry at the link count",
	     [](CLocalRetriever& r) { r._Surfaces[2].Loops[0].Links[0] = uint16(r._Surfaces[2].ChainLinks.size()); }},
	    {"border chain", [](CLocalRetriever& r) { r._BorderChains[0] = 999; }},
	    {"border chain at the chain count", [](CLocalRetriever& r) { r._BorderChains[0] = uint16(r._Chains.size()); }},
	    {"exterior edge", [](CLocalRetriever& r) { r._ExteriorEdgeMesh.Edges[1].Link = 1; }},
	    {"exterior edge link below -2", [](CLocalRetriever& r) { r._ExteriorEdgeMesh.Edges[1].Link = -3; }},
	    {"exterior run", [](CLocalRetriever& r) { r._ExteriorEdgeMesh.Runs[0].Last = 3; }},
	    {"exterior link", [](CLocalRetriever& r) { r._ExteriorEdgeMesh.ExteriorLinks[0].BorderChainIndex = 99; }},
	    {"exterior link chain at the chain count",
	     [](CLocalRetriever& r) { r._ExteriorEdgeMesh.ExteriorLinks[0].ChainId = uint16(r._Chains.size()); }},
	    {"exterior link surface at the surface count",
	     [](CLocalRetriever& r) { r._ExteriorEdgeMesh.ExteriorLinks[0].SurfaceId = uint16(r._Surfaces.size()); }},
	    {"interior vertex", [](CLocalRetriever& r) { r._InteriorTriangles[5].Vertices[2] = 9999; }},
	    {"interior surface", [](CLocalRetriever& r) { r._InteriorTriangles[5].Surface = 4; }},
	    {"grid record", [](CLocalRetriever& r) { r._ChainGrid._Data[2] = 0xFF, r._ChainGrid._Data[3] = 0x7F; }},
	    {"grid edges", [](CLocalRetriever& r) { r._ChainGrid._Data[6] = 0x30; }},
	    {"face grid id", [](CLocalRetriever& r) { r._FaceGrid._CellIds[0] = 999; }},
	    {"face grid start", [](CLocalRetriever& r) { r._FaceGrid._CellStarts[3] = 9999; }},
	};
	for (const auto& d : damage)
	{
		// A new copy for each case keeps the damage from adding up, so a refusal belongs to the
		// named entry alone.
		CLocalRetriever bad = good;
		d.second(bad);
		const std::string b = bytesOf(bad);
		CLocalRetriever back;
		// The stream is complete here, so running out of bytes cannot be the cause; the stored
		// values themselves have to be rejected.
		EXPECT_THROW(readFrom(back, b), EInvalidDataStream) << d.first;
		EXPECT_FALSE(back.isLoaded()) << d.first;
		EXPECT_TRUE(back._Surfaces.empty()) << d.first;
	}
}
