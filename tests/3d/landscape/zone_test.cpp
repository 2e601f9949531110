/*
 * Checks the stored form of a zone, binary and XML, by comparing bytes. makePatch() fills a patch
 * with distinct values; CZoneImage collects the fields of a file, and its bytes() writes them
 * without going through CZone, so a test can change one part and see how the reader takes it.
 * readZone() and writeZone() run the zone's own serial() over memory streams. A test then expects
 * either a zone that writes back the right bytes or an exception, whose text readError() returns.
 * bytes() must stay in step with the field order of the zone's serial().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

typedef std::vector<uint8> TBytes;

// A patch of the given orders with every stored field set to a recognisable value.
CPatch makePatch(uint8 orderS, uint8 orderT)
{
	CPatch p;
	p.OrderS = orderS;
	p.OrderT = orderT;
	// One counter runs through all control points, so no two vectors are alike and a swapped or
	// skipped one shows up. The comma steps k after the assignment: the vertices take 1 to 4, the
	// tangents 5 to 12, the interiors 13 to 16.
	sint16 k = 1;
	for (CVector3s& v : p.Vertices)
		v = CVector3s(k, sint16(-k), sint16(k * 100)), ++k;
	for (CVector3s& v : p.Tangents)
		v = CVector3s(k, sint16(k + 1), sint16(-300 * k)), ++k;
	for (CVector3s& v : p.Interiors)
		v = CVector3s(sint16(-k), k, 7), ++k;
	p.Tiles.resize(size_t(orderS) * orderT);
	for (size_t i = 0; i < p.Tiles.size(); ++i)
	{
		// Vegetable state 3 on every tile, among other bits.
		p.Tiles[i].Flags = uint16(0x6000 | 0x0140 | i);
		p.Tiles[i].Tile[0] = uint16(10 + i);
		p.Tiles[i].Tile[1] = 0xFFFF;
		p.Tiles[i].Tile[2] = uint16(i);
	}
	// Colours sit on tile corners, one more than the tiles in each direction: a 2 x 2 patch has 9.
	p.TileColors.resize(size_t(orderS + 1) * (orderT + 1));
	for (size_t i = 0; i < p.TileColors.size(); ++i)
		p.TileColors[i].Color = uint16(0xF800 + 33 * i);
	p.CompressedLumels.resize(size_t(orderS) * orderT * 8);
	for (size_t i = 0; i < p.CompressedLumels.size(); ++i)
		p.CompressedLumels[i] = uint8(i * 7);
	p.NoiseRotation = 3;
	p.setCornerSmoothFlag(0, true);
	p.setCornerSmoothFlag(2, true);
	// Differs from 0x3C, the value given to records too old to store flags, so a stored value can
	// be told from a reset one.
	p.Flags = 0x14;
	// No light in either slot, as the zone has none; the second slot and the factors still
	// tell a stored influence from a reset one.
	p.TileLightInfluences.resize(size_t(orderS / 2 + 1) * (orderT / 2 + 1));
	// One influence per two tiles plus one in each direction: 2 * 2 = 4 for orders 2 x 2, 3 * 2 =
	// 6 for 4 x 2.
	for (CTileLightInfluence& tli : p.TileLightInfluences)
	{
		tli.LightIds[0] = 0xFF;
		tli.LightIds[1] = 7;
		tli.DiffuseFactors = 0x5A;
	}
	return p;
}

// A patch record of an older version, written as the tools of that time wrote it.
struct COldPatch
{
	CPatch Patch;
	uint32 Version;

	// Used for writing only. The layout grows with the version: 3 adds the rotation and corner
	// flags, 4 the patch flags, 5 the light influences. Version 6 adds no field here; it changes
	// how the tiles' vegetable state is read.
	void serial(IStream& f)
	{
		CPatch& p = Patch;
		f.serialVersion(Version);
		for (CVector3s& v : p.Vertices)
			f.serial(v);
		for (CVector3s& v : p.Tangents)
			f.serial(v);
		for (CVector3s& v : p.Interiors)
			f.serial(v);
		f.serialCont(p.Tiles);
		// Written by hand as a count and its entries, the shape serialCont() gives a vector,
		// because each old entry carried three more bytes after its colour.
		sint32 n = sint32(p.TileColors.size());
		f.serial(n);
		for (CTileColor& c : p.TileColors)
		{
			uint8 light[3] = {9, 8, 7};
			f.serial(c.Color, light[0], light[1], light[2]);
		}
		f.serial(p.OrderS, p.OrderT);
		f.serialCont(p.CompressedLumels);
		if (Version >= 3)
		{
			// Bits 0 and 2, the same corners makePatch() sets.
			uint8 corner = 5;
			f.serial(p.NoiseRotation, corner);
		}
		if (Version >= 4)
			f.serial(p.Flags);
		if (Version >= 5)
			f.serialCont(p.TileLightInfluences);
	}
};

// The parts of a zone file, written in its field order so that tests can break any of them.
struct CZoneImage
{
	uint32 Version = 4;
	uint32 Check = CZone::CheckValue;
	uint16 ZoneId = 12;
	CAABBoxExt BB;
	CVector Bias = CVector(100.f, -50.f, 2.f);
	float Scale = 0.125f;
	sint32 NumVertices = 4;
	std::vector<CBorderVertex> Borders;
	std::vector<CPatch> Patchs;
	std::vector<CPatchConnect> Connects;
	uint32 PatchVersion = 7;
	uint32 ConnectVersion = 1;

	// One 2 x 2 patch on base vertices 0..3, bound on edge 1 to a patch of zone 13.
	static CZoneImage onePatch()
	{
		CZoneImage z;
		z.BB.setCenter(CVector(1.f, 2.f, 3.f));
		z.BB.setHalfSize(CVector(4.f, 5.f, 6.f));
		z.Patchs.push_back(makePatch(2, 2));
		CPatchConnect pc;
		pc.TessErrorSize = 2.5f;
		// Stored as 3, 2, 1, 0, so that a reader that numbered the corners itself would be caught.
		for (uint16 i = 0; i < 4; ++i)
			pc.BaseVertices[i] = uint16(3 - i);
		pc.BindEdges[1].NPatchs = 1;
		pc.BindEdges[1].ZoneId = 13;
		// Patch 40 belongs to zone 13, not to this zone 12 with its single patch, so the reader
		// has to accept it unchecked.
		pc.BindEdges[1].Next[0] = 40;
		pc.BindEdges[1].Edge[0] = 3;
		z.Connects.push_back(pc);
		return z;
	}

	// The same with base vertex 2 shared as vertex 77 of zone 13.
	static CZoneImage withBorder()
	{
		CZoneImage z = onePatch();
		CBorderVertex bv;
		bv.CurrentVertex = 2;
		bv.NeighborZoneId = 13;
		bv.NeighborVertex = 77;
		z.Borders.push_back(bv);
		return z;
	}

	TBytes bytes() const
	{
		CZoneImage copy = *this;
		CMemStream f;
		f.serialVersion(copy.Version);
		f.serial(copy.Check);
		f.serial(copy.ZoneId, copy.BB, copy.Bias, copy.Scale, copy.NumVertices, copy.Borders);
		if (PatchVersion == 7)
			f.serialCont(copy.Patchs);
		else
		{
			std::vector<COldPatch> old;
			for (const CPatch& p : Patchs)
				old.push_back(COldPatch{p, PatchVersion});
			f.serialCont(old);
		}
		if (ConnectVersion == 1)
			f.serialCont(copy.Connects);
		else
		{
			// Version 0 led with the patch's two orders.
			sint32 n = sint32(copy.Connects.size());
			f.serial(n);
			for (CPatchConnect& pc : copy.Connects)
			{
				f.serialVersion(0);
				uint8 orderS = 2, orderT = 2;
				f.serial(orderS, orderT, pc.TessErrorSize);
				for (uint16& v : pc.BaseVertices)
					f.serial(v);
				for (CPatchInfo::CBindInfo& bind : pc.BindEdges)
					f.serial(bind);
			}
		}
		// Files of version 3 end after the connections.
		if (Version >= 4)
		{
			// The empty point-light array: version 1 and two zero counts.
			uint8 ver = 1;
			sint32 none = 0;
			f.serial(ver, none, none);
		}
		return TBytes(f.buffer(), f.buffer() + f.length());
	}
};

TBytes writeZone(CZone& zone)
{
	CMemStream f;
	zone.serial(f);
	return TBytes(f.buffer(), f.buffer() + f.length());
}

void readZone(CZone& zone, const TBytes& bytes)
{
	CMemStream f(true);
	// An empty vector may return a null data pointer. Leaving the stream unfilled makes the first
	// read run past its end, which the truncation test counts on for length 0.
	if (!bytes.empty())
		f.fillFrom(bytes.data(), uint32(bytes.size()));
	zone.serial(f);
}

std::string writeXml(CZone& zone)
{
	CMemStream out;
	{
		// The inner block destroys the XML stream before the buffer is read, so that anything it
		// still writes at its end is included.
		COXml xml;
		EXPECT_TRUE(xml.init(&out));
		xml.xmlPush("ZONE");
		zone.serial(xml);
		xml.xmlPop();
	}
	return std::string(out.buffer(), out.buffer() + out.length());
}

void readXml(CZone& zone, const std::string& text)
{
	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const uint8*>(text.data()), uint32(text.size()));
	CIXml xml;
	ASSERT_TRUE(xml.init(in));
	xml.xmlPush("ZONE");
	zone.serial(xml);
	xml.xmlPop();
}

// Reads the bytes and gives back the text of an exception of type E or a class derived from it.
// Other exceptions come back with a prefix, and a read that succeeds gives "no exception", so a
// test can go on to its next case.
template <class E> std::string readError(const TBytes& bytes)
{
	CZone zone;
	try
	{
		readZone(zone, bytes);
	}
	catch (const E& e)
	{
		return e.what();
	}
	catch (const std::exception& e)
	{
		return std::string("other exception: ") + e.what();
	}
	return "no exception";
}

void expectPatchEqual(const CPatch& a, const CPatch& b)
{
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(a.Vertices[i], b.Vertices[i]);
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(a.Tangents[i], b.Tangents[i]);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(a.Interiors[i], b.Interiors[i]);
	EXPECT_EQ(a.Tiles, b.Tiles);
	EXPECT_EQ(a.TileColors, b.TileColors);
	EXPECT_EQ(a.CompressedLumels, b.CompressedLumels);
	EXPECT_EQ(a.TileLightInfluences, b.TileLightInfluences);
	EXPECT_EQ(a.OrderS, b.OrderS);
	EXPECT_EQ(a.OrderT, b.OrderT);
	EXPECT_EQ(a.NoiseRotation, b.NoiseRotation);
	EXPECT_EQ(a.Flags, b.Flags);
	for (uint c = 0; c < 4; ++c)
		EXPECT_EQ(a.getCornerSmoothFlag(c), b.getCornerSmoothFlag(c));
}

} // namespace

TEST(ZoneFile, EmptyZoneWritesSeventyThreeBytes)
{
	CZone zone;
	const TBytes bytes = writeZone(zone);
	// Version and check take 5 bytes, the id 2, the box 25, bias and scale 16, the vertex count 4,
	// the three empty array counts 12 and the point lights 9: 73.
	ASSERT_EQ(bytes.size(), 73u);
	EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 5), (TBytes{0x04, 'Z', 'O', 'N', 'E'}));
	EXPECT_EQ(TBytes(bytes.end() - 9, bytes.end()), (TBytes{1, 0, 0, 0, 0, 0, 0, 0, 0}));

	CZone back;
	readZone(back, bytes);
	EXPECT_EQ(back.getNumPatchs(), 0);
	EXPECT_EQ(back.getPatchRenderClipped().size(), 0u);
	EXPECT_EQ(writeZone(back), bytes);
}

TEST(ZoneFile, OnePatchZoneRoundTripsWithEveryPatchHidden)
{
	const TBytes bytes = CZoneImage::onePatch().bytes();
	// The 73 bytes of an empty zone plus the patch's 212 and the connection's 77.
	ASSERT_EQ(bytes.size(), 362u);
	// Field offsets: patch count at 56, the 212-byte patch record at 60, then the connection
	// count and its 77-byte record, then the point lights.
	EXPECT_EQ(bytes[56], 1);
	EXPECT_EQ(bytes[60], 7);
	EXPECT_EQ(bytes[272], 1);
	EXPECT_EQ(bytes[276], 1);
	EXPECT_EQ(bytes[353], 1);
	CZone plain;
	readZone(plain, bytes);
	EXPECT_EQ(writeZone(plain), bytes);

	const CZoneImage image = CZoneImage::withBorder();
	CZone zone;
	readZone(zone, image.bytes());
	EXPECT_EQ(zone.getZoneId(), 12);
	EXPECT_EQ(zone.getZoneBB().getCenter(), CVector(1.f, 2.f, 3.f));
	EXPECT_FLOAT_EQ(zone.getZoneBB().RadiusMax, CVector(4.f, 5.f, 6.f).norm());
	EXPECT_EQ(zone.getPatchBias(), image.Bias);
	EXPECT_EQ(zone.getPatchScale(), image.Scale);
	EXPECT_EQ(zone.getNumVertices(), 4);
	EXPECT_EQ(zone.getBorderVertices(), image.Borders);
	ASSERT_EQ(zone.getNumPatchs(), 1);
	expectPatchEqual(*zone.getPatch(0), image.Patchs[0]);
	EXPECT_TRUE(*zone.getPatchConnect(0) == image.Connects[0]);
	// Clip state is not in the file: reading marks the patch as clipped in the current and the old
	// set alike, both sized to the patch count.
	EXPECT_TRUE(zone.isPatchRenderClipped(0));
	EXPECT_TRUE(zone.getPatchRenderClipped().allSet());
	EXPECT_EQ(zone.getPatchOldRenderClipped().size(), 1u);
	EXPECT_TRUE(zone.getPatchOldRenderClipped().allSet());
	EXPECT_EQ(writeZone(zone), image.bytes());
}

TEST(ZoneFile, OlderPatchRecordsReadWithTheirResets)
{
	// Unequal orders, so that mixing up S and T changes the result.
	const CPatch stored = makePatch(4, 2);
	for (uint32 version = 2; version <= 7; ++version)
	{
		SCOPED_TRACE(version);
		CZoneImage image = CZoneImage::onePatch();
		image.Patchs[0] = stored;
		image.PatchVersion = version;
		CZone zone;
		readZone(zone, image.bytes());
		const CPatch& p = *zone.getPatch(0);

		// Equal only if the three extra bytes after each old colour are skipped.
		EXPECT_EQ(p.TileColors, stored.TileColors);
		EXPECT_EQ(p.CompressedLumels, stored.CompressedLumels);
		EXPECT_EQ(p.NoiseRotation, version >= 3 ? 3 : 0);
		// The old writer stores corner flags 5 (corners 0 and 2).
		EXPECT_EQ(p.getCornerSmoothFlag(0), version >= 3);
		EXPECT_EQ(p.getCornerSmoothFlag(2), version >= 3);
		EXPECT_EQ(p.Flags, version >= 4 ? 0x14 : 0x3C);

		// Below version 5 nothing is stored, and the reader makes the 3 * 2 entries itself, with
		// 0xFF in both slots.
		ASSERT_EQ(p.TileLightInfluences.size(), 6u);
		for (const CTileLightInfluence& tli : p.TileLightInfluences)
		{
			EXPECT_EQ(tli.LightIds[0], 0xFF);
			EXPECT_EQ(tli.LightIds[1], version >= 5 ? 7 : 0xFF);
		}
		for (size_t i = 0; i < p.Tiles.size(); ++i)
		{
			// makePatch() stored state 3 in all tiles. From version 6 it is kept and reads as
			// VegetNone; below that the reader replaces it with AboveWater. The mask 0x1FFF
			// compares the lower bits without the vegetable state.
			EXPECT_EQ(p.Tiles[i].getVegetableState(),
			          version >= 6 ? CTileElement::VegetNone : CTileElement::AboveWater);
			EXPECT_EQ(p.Tiles[i].Flags & 0x1FFF, stored.Tiles[i].Flags & 0x1FFF);
			EXPECT_EQ(p.Tiles[i].Tile[2], stored.Tiles[i].Tile[2]);
		}
	}
}

TEST(ZoneFile, VersionZeroConnectionsDropTheirOrders)
{
	CZoneImage image = CZoneImage::onePatch();
	image.ConnectVersion = 0;
	CZone zone;
	readZone(zone, image.bytes());
	ASSERT_NE(zone.getPatchConnect(0), nullptr);
	EXPECT_TRUE(*zone.getPatchConnect(0) == image.Connects[0]);
	// The zone writes back as version 1, without the two order bytes.
	image.ConnectVersion = 1;
	EXPECT_EQ(writeZone(zone), image.bytes());
}

TEST(ZoneFile, VersionsOutsideTheReadRangeAreRefused)
{
	CZoneImage v3 = CZoneImage::onePatch();
	v3.Version = 3;
	CZone zone;
	readZone(zone, v3.bytes());
	EXPECT_EQ(zone.getNumPatchs(), 1);
	// A version 3 file has no lights; it reads as an empty array, and writing adds the 9 bytes of
	// version 4.
	EXPECT_EQ(zone.getPointLightArray().getNumPointLights(), 0u);
	EXPECT_EQ(writeZone(zone), CZoneImage::onePatch().bytes());

	const std::string older = "The version in stream is older than the class";
	const std::string newer = "The version in stream is newer than the class";
	CZoneImage image = CZoneImage::onePatch();
	image.Version = 2;
	EXPECT_NE(readError<EOlderStream>(image.bytes()).find(older), std::string::npos);
	image.Version = 5;
	EXPECT_NE(readError<ENewerStream>(image.bytes()).find(newer), std::string::npos);

	image = CZoneImage::onePatch();
	image.PatchVersion = 1;
	EXPECT_NE(readError<EOlderStream>(image.bytes()).find(older), std::string::npos);
	image.PatchVersion = 8;
	EXPECT_NE(readError<ENewerStream>(image.bytes()).find(newer), std::string::npos);

	image = CZoneImage::onePatch();
	// One above the expected check: the low byte turns the leading Z of ZONE, 0x5A, into 0x5B.
	image.Check = 0x454E4F5B;
	EXPECT_NE(readError<EInvalidDataStream>(image.bytes()).find("Invalid data format"), std::string::npos);
}

TEST(ZoneFile, TruncatedFilesThrowTheStreamException)
{
	const TBytes bytes = CZoneImage::onePatch().bytes();
	// Cuts the file at each length from 0 to 361, so that reads ending inside a count, a record or
	// the lights are all covered. EStream also catches the classes derived from it.
	for (size_t len = 0; len < bytes.size(); ++len)
	{
		const std::string error = readError<EStream>(TBytes(bytes.begin(), bytes.begin() + len));
		EXPECT_EQ(error.find("no exception"), std::string::npos) << len;
		EXPECT_EQ(error.find("other exception"), std::string::npos) << len << ": " << error;
	}
}

TEST(ZoneFile, IndicesOutsideTheZoneAreRefused)
{
	struct Case
	{
		const char* Name;
		void (*Break)(CZoneImage&);
	} cases[] = {
	    {"no connection record", [](CZoneImage& z) { z.Connects.clear(); }},
	    {"two connection records", [](CZoneImage& z) { z.Connects.push_back(z.Connects[0]); }},
	    {"negative vertex count", [](CZoneImage& z) { z.NumVertices = -1; }},
	    {"negative vertex count without a patch",
	     [](CZoneImage& z)
	     {
		     // Without patches no corner is compared with the vertex count, so the count needs a
		     // check of its own.
		     z.Patchs.clear();
		     z.Connects.clear();
		     z.NumVertices = -1;
	     }},
	    {"vertex count beyond 16 bits", [](CZoneImage& z) { z.NumVertices = 0x10001; }},
	    {"corner at the vertex count", [](CZoneImage& z) { z.Connects[0].BaseVertices[2] = 4; }},
	    {"border vertex at the vertex count",
	     [](CZoneImage& z)
	     {
		     z = CZoneImage::withBorder();
		     z.Borders[0].CurrentVertex = 4;
	     }},
	    {"bind of three patches", [](CZoneImage& z) { z.Connects[0].BindEdges[0].NPatchs = 3; }},
	    {"inner bind past the patches",
	     [](CZoneImage& z)
	     {
		     // Zone 12 is this zone, whose one patch has index 0, so Next[1] = 1 points past it;
		     // both entries count in a bind of two.
		     z.Connects[0].BindEdges[2].NPatchs = 2;
		     z.Connects[0].BindEdges[2].ZoneId = 12;
		     z.Connects[0].BindEdges[2].Next[1] = 1;
	     }},
	    {"neighbour edge 4", [](CZoneImage& z) { z.Connects[0].BindEdges[1].Edge[0] = 4; }},
	    {"neighbour edge 4 of a bind of five",
	     [](CZoneImage& z)
	     {
		     // A bind of five means one bigger neighbour and uses entry 0 alone, but that entry's
		     // edge must still be 0 to 3.
		     z.Connects[0].BindEdges[2].NPatchs = 5;
		     z.Connects[0].BindEdges[2].ZoneId = 13;
		     z.Connects[0].BindEdges[2].Edge[0] = 4;
	     }},
	    {"a light that is not there", [](CZoneImage& z) { z.Patchs[0].TileLightInfluences[3].LightIds[0] = 0; }},
	    {"a light at the light count",
	     [](CZoneImage& z)
	     {
		     // With no lights in the zone, index 0 already equals the count; 0xFF in the second
		     // slot leaves the first as the only bad value.
		     z.Patchs[0].TileLightInfluences[3].LightIds[0] = 0;
		     z.Patchs[0].TileLightInfluences[3].LightIds[1] = 0xFF;
	     }},
	    {"order 3", [](CZoneImage& z) { z.Patchs[0].OrderT = 3; }},
	    {"order 32", [](CZoneImage& z) { z.Patchs[0].OrderS = 32; }},
	    {"tiles for other orders", [](CZoneImage& z) { z.Patchs[0].Tiles.pop_back(); }},
	    {"colours for other orders", [](CZoneImage& z) { z.Patchs[0].TileColors.push_back(CTileColor()); }},
	    {"lumels for other orders", [](CZoneImage& z) { z.Patchs[0].CompressedLumels.clear(); }},
	    {"influences for other orders", [](CZoneImage& z) { z.Patchs[0].TileLightInfluences.pop_back(); }},
	    {"bounds centre not a number", [](CZoneImage& z) { z.BB.setCenter(CVector(NAN, 0.f, 0.f)); }},
	    {"bounds size infinite", [](CZoneImage& z) { z.BB.setHalfSize(CVector(1.f, INFINITY, 1.f)); }},
	    {"bias not a number", [](CZoneImage& z) { z.Bias.z = NAN; }},
	    {"scale infinite", [](CZoneImage& z) { z.Scale = -INFINITY; }},
	};
	for (const Case& c : cases)
	{
		CZoneImage image = CZoneImage::onePatch();
		c.Break(image);
		EXPECT_NE(readError<EInvalidDataStream>(image.bytes()).find("Invalid "), std::string::npos) << c.Name;
	}

	// Entries past the bind count, and neighbours in other zones, are not this zone's to check.
	CZoneImage image = CZoneImage::onePatch();
	// Edge 1 binds one patch, so its entry 1 is unused; edge 3 is a bind of five, which uses entry
	// 0 only, even within the zone itself. The odd values must survive the round trip unchanged.
	image.Connects[0].BindEdges[1].Next[1] = 999;
	image.Connects[0].BindEdges[1].Edge[1] = 9;
	image.Connects[0].BindEdges[3].NPatchs = 5;
	image.Connects[0].BindEdges[3].ZoneId = 12;
	image.Connects[0].BindEdges[3].Next[1] = 999;
	CZone zone;
	readZone(zone, image.bytes());
	EXPECT_EQ(writeZone(zone), image.bytes());
}

TEST(ZoneFile, PointLightArrayRoundTripsAndBadOnesAreRefused)
{
	// The empty array closes the file: its version and two counts.
	TBytes bytes = CZoneImage::onePatch().bytes();
	ASSERT_EQ(bytes[bytes.size() - 9], 1);
	bytes.resize(bytes.size() - 9);

	// Given as b, a to show that build() sorts by name: the light with attenuation end 7 is
	// expected first after reading.
	std::vector<CPointLightNamed> lights(2);
	lights[0].AnimatedLightName = "b";
	lights[1].AnimatedLightName = "a";
	lights[1].setupAttenuation(2, 7);
	lights[1].setDefaultDiffuse(CRGBA(1, 2, 3, 4));
	CPointLightNamedArray array;
	std::vector<uint32> remap;
	array.build(lights, remap);
	CMemStream out(false);
	array.serial(out);
	const TBytes withLights = [&]
	{
		TBytes b = bytes;
		b.insert(b.end(), out.buffer(), out.buffer() + out.length());
		return b;
	}();
	CZone zone;
	readZone(zone, withLights);
	const CPointLightNamedArray& read = zone.getPointLightArray();
	ASSERT_EQ(read.getNumPointLights(), 2u);
	EXPECT_EQ(read.getPointLights()[0].AnimatedLightName, "a");
	EXPECT_EQ(read.getPointLights()[0].getAttenuationEnd(), 7.f);
	EXPECT_EQ(read.getPointLights()[0].getDefaultDiffuse(), CRGBA(1, 2, 3, 4));
	ASSERT_EQ(read.getPointLightGroups().size(), 2u);
	EXPECT_EQ(read.getPointLightGroups()[1].EndId, 2u);
	EXPECT_EQ(writeZone(zone), withLights);

	// A light cut short, and a group past the lights.
	TBytes cut = withLights;
	cut.resize(cut.size() - 20);
	EXPECT_NE(readError<EStreamOverflow>(cut), "no exception");
	TBytes badGroup = withLights;
	// The last group's end is the file's last four bytes.
	badGroup[badGroup.size() - 4] = 3;
	// The low byte of EndId goes from 2 to 3, with only 2 lights to refer to.
	EXPECT_NE(readError<EInvalidDataStream>(badGroup).find("Named point lights"), std::string::npos);
}

TEST(ZoneFile, XmlFormRoundTripsWithItsNodeNames)
{
	const TBytes bytes = CZoneImage::withBorder().bytes();
	CZone zone;
	readZone(zone, bytes);
	const std::string text = writeXml(zone);
	// Matched literally, odd spellings included: the names are part of the XML format, and
	// changing one in serial() fails here.
	for (const char* node : {"<VERSION>4</VERSION>",
	                         "<CHECK>",
	                         "<ZONE_ID>12</ZONE_ID>",
	                         "<BB>",
	                         "<PATCH_BIAS>",
	                         "<PATCH_SCALE>",
	                         "<NUM_VERTICES>4</NUM_VERTICES>",
	                         "<BORDER_VERTICES>",
	                         "<CURRENT_VERTEX>2</CURRENT_VERTEX>",
	                         "<NEIGHTBOR_ZONE_ID>13</NEIGHTBOR_ZONE_ID>",
	                         "<NEIGHTBOR_VERTEX>77</NEIGHTBOR_VERTEX>",
	                         "<PATCHES>",
	                         "<VECTOR size=\"1\">",
	                         "<VERTICIES>",
	                         "<TANGENTS>",
	                         "<INTERIORS>",
	                         "<TILES>",
	                         "<FLAGS>",
	                         "<TILES_ID>",
	                         "<TILE_COLORS>",
	                         "<COLOR>",
	                         "<ORDER_S>2</ORDER_S>",
	                         "<ORDER_T>2</ORDER_T>",
	                         "<COMPRESSED_LUMELS>",
	                         "<NOISE_ROTATION>3",
	                         "<CORNER_SMOOTH_FLAG>5</CORNER_SMOOTH_FLAG>",
	                         "<TILE_LIGHT_INFLUENCES>",
	                         "<PATCH_CONNECTS>",
	                         "<BASE_VERTICES>",
	                         "<BIND_EDGES>",
	                         "<NPATCH>",
	                         "<NEXT_PATCH>",
	                         "<NEXT_EDGE>",
	                         "<POINT_LIGHTS>"})
		EXPECT_NE(text.find(node), std::string::npos) << node;

	CZone back;
	readXml(back, text);
	EXPECT_TRUE(back.isPatchRenderClipped(0));
	// Read from XML and written as binary, the zone must match the binary it came from, so the
	// text form may lose nothing, floats included.
	EXPECT_EQ(writeZone(back), bytes);

	// Damage in the XML form is refused too.
	std::string broken = text;
	const std::string order = "<ORDER_S>2</ORDER_S>";
	// The first match is the only one, as the image holds one patch. Order 5 no longer fits arrays
	// sized for 2 x 2.
	broken.replace(broken.find(order), order.size(), "<ORDER_S>5</ORDER_S>");
	CZone refused;
	EXPECT_THROW(readXml(refused, broken), EInvalidDataStream);
}
