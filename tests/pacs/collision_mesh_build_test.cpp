// Collision mesh builds: links, centring and the .cmb file.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "cmb_grid.h"
#include "heap_peak.h"
#include "pacs_test_logs.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

CCollisionMeshBuild twoTriangles()
{
	CCollisionMeshBuild b;
	b.Vertices = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)};
	CCollisionFace f;
	f.V[0] = 0, f.V[1] = 1, f.V[2] = 2;
	b.Faces.push_back(f);
	f.V[0] = 0, f.V[1] = 2, f.V[2] = 3;
	b.Faces.push_back(f);
	return b;
}

} // namespace

TEST(CollisionMeshBuild, OppositeWindingsLinkAcrossTheSharedEdge)
{
	CCollisionMeshBuild b = twoTriangles();
	std::vector<std::string> errors;
	b.link(false, errors);
	b.link(true, errors);
	EXPECT_TRUE(errors.empty());
	// Face 0's edge from 2 to 0 is edge 1; face 1's edge from 0 to 2 is edge 2.
	EXPECT_EQ(b.Faces[0].Edge[1], 1);
	EXPECT_EQ(b.Faces[1].Edge[2], 0);
	EXPECT_EQ(b.Faces[0].Edge[0] + b.Faces[0].Edge[2] + b.Faces[1].Edge[0] + b.Faces[1].Edge[1], -4);
}

// Linking a mesh whose edges all link asks for memory for its edges alone, none for the text of
// an issue it does not have.
TEST(CollisionMeshBuild, ACleanLinkWritesNoIssueText)
{
	constexpr uint32 Side = 60;
	CCollisionMeshBuild b;
	for (uint32 y = 0; y <= Side; ++y)
		for (uint32 x = 0; x <= Side; ++x)
			b.Vertices.push_back(CVector(float(x), float(y), 0));
	CCollisionFace f;
	for (uint32 y = 0; y < Side; ++y)
		for (uint32 x = 0; x < Side; ++x)
		{
			const uint32 a = y * (Side + 1) + x, c = a + Side + 1;
			f.V[0] = a, f.V[1] = a + 1, f.V[2] = c + 1;
			b.Faces.push_back(f);
			f.V[0] = a, f.V[1] = c + 1, f.V[2] = c;
			b.Faces.push_back(f);
		}
	std::vector<std::string> errors;
	size_t asked = 0;
	{
		const VXTEST::CHeapPeak heap;
		b.link(true, errors);
		asked = heap.allocated();
	}
	EXPECT_TRUE(errors.empty());
	// A map node a distinct edge: 3 edges a face, each but the border's met twice.
	const size_t edges = b.Faces.size() * 3 / 2 + 2 * Side;
	EXPECT_LT(asked, edges * 80);
	EXPECT_EQ(b.Faces[0].Edge[1], 1);
}

TEST(CollisionMeshBuild, IssuesOfOneEdgeRunTwiceAndThreeFaces)
{
	CCollisionMeshBuild b;
	b.Vertices = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, -1, 0), CVector(0.5f, 2, 0)};
	CCollisionFace f;
	f.V[0] = 0, f.V[1] = 1, f.V[2] = 2; // edge 0 -> 1
	b.Faces.push_back(f);
	f.V[0] = 0, f.V[1] = 1, f.V[2] = 4; // 0 -> 1 again
	b.Faces.push_back(f);
	std::vector<std::string> errors;
	b.link(true, errors);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("[left face already found]\nleft.0:0: v0:(0.00,0.00) v1:(1.00,0.00), v2:(0.00,1.00) "
	                         "surf=0 material=0\nleft.1:1:"),
	          std::string::npos);

	b.Faces.pop_back();
	f.V[0] = 1, f.V[1] = 0, f.V[2] = 3; // 1 -> 0, linked
	b.Faces.push_back(f);
	f.V[0] = 1, f.V[1] = 0, f.V[2] = 4; // 1 -> 0 once more
	b.Faces.push_back(f);
	errors.clear();
	b.link(true, errors);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("[right face already found]\nright.0:1:"), std::string::npos);
	EXPECT_EQ(errors[0].find("surf="), std::string::npos);
	EXPECT_EQ(b.Faces[0].Edge[2], 1);

	// The caller's note of where each face comes from follows it.
	errors.clear();
	b.link(true, errors, [](uint32 face) { return " <" + std::to_string(face) + ">"; });
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("\nright.0:1: v0:(1.00,0.00) v1:(0.00,0.00), v2:(0.00,-1.00) <1>\nright.1:2: "),
	          std::string::npos)
	    << errors[0];
	EXPECT_EQ(errors[0].back(), '>');
}

TEST(CollisionMeshBuild, InteriorAndExteriorFacesNeverLinkAndMinusTwoIsInBoth)
{
	CCollisionMeshBuild b = twoTriangles();
	b.Faces[1].Surface = -1;
	std::vector<std::string> errors;
	b.link(false, errors);
	b.link(true, errors);
	EXPECT_EQ(b.Faces[0].Edge[1], -1);
	EXPECT_EQ(b.Faces[1].Edge[2], -1);

	b.Faces[0].Surface = -2, b.Faces[1].Surface = -1;
	b.link(true, errors);
	EXPECT_EQ(b.Faces[0].Edge[1], -1);
	b.link(false, errors);
	EXPECT_EQ(b.Faces[0].Edge[1], 1);
	EXPECT_TRUE(errors.empty());
}

TEST(CollisionMeshBuild, CentreTranslationAndTranslate)
{
	CCollisionMeshBuild empty;
	EXPECT_EQ(empty.computeCenterTranslation(), CVector::Zero);
	CCollisionMeshBuild b;
	b.Vertices = {CVector(0, 0, 0), CVector(2, 4, 6)};
	EXPECT_EQ(b.computeCenterTranslation(), CVector(-1, -2, -3));
	b.translate(CVector(1, 1, 1));
	EXPECT_EQ(b.Vertices[1], CVector(3, 5, 7));
}

TEST(CollisionMeshBuild, FileRoundTripsAndRefusesDamage)
{
	CCollisionMeshBuild empty;
	CMemStream e;
	e.serial(empty);
	EXPECT_EQ(e.length(), 8u);

	CCollisionMeshBuild b;
	VXTEST::CCmbGrid g;
	g.QuadsX = 2, g.Surface = 3;
	VXTEST::addCmbGrid(b, g);
	b.Faces[1].Material = 7, b.Faces[2].Visibility[1] = false;
	std::vector<std::string> errors;
	b.link(true, errors);
	CMemStream s;
	s.serial(b);
	// 23 bytes a face: three indices, three flags, surface and material.
	EXPECT_EQ(s.length(), 8u + 12u * 6 + 23u * 4);
	// Face 1's first index, surface and material, after the vertices and the face count.
	uint32 first = 0;
	std::memcpy(&first, s.buffer() + 8 + 12 * 6 + 23, 4);
	EXPECT_EQ(first, b.Faces[1].V[0]);
	sint32 surface = 0, material = 0;
	std::memcpy(&surface, s.buffer() + 8 + 12 * 6 + 23 + 15, 4);
	std::memcpy(&material, s.buffer() + 8 + 12 * 6 + 23 + 19, 4);
	EXPECT_EQ(surface, 3);
	EXPECT_EQ(material, 7);

	CCollisionMeshBuild r;
	CMemStream in(true);
	in.fillFrom(s.buffer(), s.length());
	in.serial(r);
	ASSERT_EQ(r.Faces.size(), 4u);
	EXPECT_EQ(r.Vertices, b.Vertices);
	for (size_t i = 0; i < 4; ++i)
	{
		EXPECT_EQ(std::vector<uint32>(r.Faces[i].V, r.Faces[i].V + 3),
		          std::vector<uint32>(b.Faces[i].V, b.Faces[i].V + 3));
		EXPECT_EQ(r.Faces[i].Material, b.Faces[i].Material);
		EXPECT_EQ(r.Faces[i].Surface, 3);
		EXPECT_EQ(r.Faces[i].Edge[0] | r.Faces[i].Edge[1] | r.Faces[i].Edge[2] | r.Faces[i].InternalSurface, 0);
		EXPECT_FALSE(r.Faces[i].EdgeFlags[0] || r.Faces[i].EdgeFlags[1] || r.Faces[i].EdgeFlags[2]);
	}
	EXPECT_FALSE(r.Faces[2].Visibility[1]);

	// Cut short, a huge count, a vertex index beyond the list, a vertex that is not a number or
	// infinite (its faces would border nothing the retrievers can place).
	for (int damage = 0; damage < 5; ++damage)
	{
		std::vector<uint8> bytes(s.buffer(), s.buffer() + s.length());
		const auto setFloat = [&](size_t at, float v) { std::memcpy(&bytes[at], &v, 4); };
		if (damage == 0)
			bytes.resize(bytes.size() - 5);
		else if (damage == 1)
			bytes[3] = 0x40;
		else if (damage == 2)
			bytes[8 + 12 * 6 + 4 + 4] = 6;
		else if (damage == 3)
			setFloat(4, std::numeric_limits<float>::quiet_NaN());
		else
			setFloat(4 + 12 * 5 + 8, std::numeric_limits<float>::infinity());
		CMemStream d(true);
		d.fillFrom(bytes.data(), uint32(bytes.size()));
		CCollisionMeshBuild x;
		EXPECT_THROW(d.serial(x), EStream) << damage;
	}
}
