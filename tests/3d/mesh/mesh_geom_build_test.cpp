/*
 * Builds small meshes in memory and checks the geometry that comes out: welded vertices, one pass
 * per used material, and bones split into matrix blocks. A test fills a CMeshBuild, passes it to
 * CMeshGeom::build with the number of materials, then reads back the vertex buffer, passes and
 * blocks. The build also writes to its input, filling VertexLinks and changing the ids of zero
 * skin weights, so tests that compare with the original data copy it first. Buffer contents are
 * read through a lock object that stays alive during the reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "heap_peak.h"
#include "mesh_geom_fixture.h"
#include "test_support.h"
#include "vyx/3d/mesh_geom.h"

using namespace VX3D;
using VXMISC::CVector;
using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint8;

namespace
{

const uint32 PosNormUV = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;

// Copies out all positions on each call, which is fine for the tiny meshes here. An index past the
// end gives (-1, -1, -1), a position the test mesh doesn't hold, so the comparison fails instead
// of reading out of bounds.
CVector positionOf(const CMeshGeom& g, uint32 v)
{
	std::vector<CVector> vertices;
	EXPECT_TRUE(g.retrieveVertices(vertices));
	return v < vertices.size() ? vertices[v] : CVector(-1, -1, -1);
}

} // namespace

TEST(MeshGeomBuild, WeldsEqualCornersOnly)
{
	CMesh::CMeshBuild m;
	m.VertexFlags = PosNormUV;
	for (int i = 0; i < 8; ++i)
		m.Vertices.push_back(CVector(float(i), 0, 0));
	// Six corners name four different vertices, 7, 1, 2 and 3, so vertices 1 and 2 are shared and
	// the unnamed ones of the eight stay out of the buffer.
	m.Faces = {VXTEST::makeFace(7, 1, 2), VXTEST::makeFace(2, 1, 3)};
	{
		CMeshGeom g;
		g.build(m, 1);
		// Buffer order is the order of first use.
		EXPECT_EQ(g.getVertexBuffer().getNumVertices(), 4u);
		EXPECT_EQ(positionOf(g, 0), CVector(7, 0, 0));
		ASSERT_EQ(m.VertexLinks.size(), 6u);
		// Links run three per face in corner order. Link 3 is face 1, corner 0 and link 2 is face
		// 0, corner 2; both came from source vertex 2.
		EXPECT_EQ(m.VertexLinks[3].VertexId, m.VertexLinks[2].VertexId);
		EXPECT_EQ(m.VertexLinks[4].VertexId, m.VertexLinks[1].VertexId);
		EXPECT_EQ(m.VertexLinks[5].Face, 1u);
		EXPECT_EQ(m.VertexLinks[5].Corner, 2u);
	}
	struct Case
	{
		const char* what;
		void (*change)(CMesh::CCorner&);
		uint32 flags;
		uint32 vertices;
	};
	// Each case alters one corner that was shared with face 0. A difference in an attribute the
	// format uses splits it off, giving 5 vertices; one in an unused attribute leaves 4. W counts
	// even when the set stores two coordinates.
	const Case cases[] = {
	    {"other normal", [](CMesh::CCorner& c) { c.Normal = CVector(1, 0, 0); }, PosNormUV, 5},
	    {"other W of a 2-coordinate set", [](CMesh::CCorner& c) { c.TexCoords[0].W = 1; }, PosNormUV, 5},
	    {"other colour, colours unused", [](CMesh::CCorner& c) { c.Color = VXMISC::CRGBA(1, 2, 3, 4); }, PosNormUV, 4},
	    {"other normal, normals unused", [](CMesh::CCorner& c) { c.Normal = CVector(1, 0, 0); },
	     CVertexBuffer::PositionFlag, 4},
	};
	for (const Case& c : cases)
	{
		CMesh::CMeshBuild changed = m;
		changed.VertexFlags = c.flags;
		c.change(changed.Faces[1].Corner[0]);
		CMeshGeom g;
		g.build(changed, 1);
		EXPECT_EQ(g.getVertexBuffer().getNumVertices(), c.vertices) << c.what;
	}
}

TEST(MeshGeomBuild, HoldsLessThanItsInputAtOnce)
{
	// What the build of a large mesh holds at once stays below the faces it is given (which hold
	// every corner's attributes): it copies no corner, and sizes its buffers once.
	for (const bool skinned : {false, true})
	{
		CMesh::CMeshBuild m = VXTEST::makeStrip(20000, PosNormUV);
		if (skinned)
		{
			m.VertexFlags |= CVertexBuffer::PaletteSkinFlag;
			// Two bones fit in one block, so the skinned run expects the same block and pass
			// counts as the plain one.
			m.BonesNames = {"a", "b"};
			m.SkinWeights.resize(m.Vertices.size());
			for (size_t v = 0; v < m.Vertices.size(); ++v)
				m.SkinWeights[v].MatrixId[0] = uint32(v % 2), m.SkinWeights[v].Weights[0] = 1;
		}
		// Alternating materials interleave the faces of the two passes, so the build has to sort
		// them apart.
		for (size_t f = 0; f < m.Faces.size(); f += 2)
			m.Faces[f].MaterialId = 1;
		// Only the faces are counted, not the positions or skin weights, which makes the limit
		// stricter than the whole input.
		const size_t input = m.Faces.size() * sizeof(CMesh::CFace);
		CMeshGeom g;
		size_t peak = 0;
		{
			// The watch covers the build alone and is read before its scope ends; g lives outside
			// so its buffers can still be checked.
			VXTEST::CHeapPeak watch;
			g.build(m, 2);
			peak = watch.bytes();
		}
		EXPECT_LT(peak, input) << (skinned ? "skinned" : "plain");
		EXPECT_EQ(g.getVertexBuffer().getNumVertices(), m.Vertices.size());
		EXPECT_EQ(g.getNbMatrixBlock(), 1u);
		EXPECT_EQ(g.getNbRdrPass(0), 2u);
	}
}

TEST(MeshGeomBuild, OnePassPerUsedMaterialInOrder)
{
	CMesh::CMeshBuild m = VXTEST::makeStrip(2, PosNormUV);
	m.Faces[0].MaterialId = 2;
	m.Faces[1].MaterialId = 0;
	m.Faces[2].MaterialId = 2;
	m.Faces[3].MaterialId = 0;
	CMeshGeom g;
	g.build(m, 3);
	ASSERT_EQ(g.getNbMatrixBlock(), 1u);
	ASSERT_EQ(g.getNbRdrPass(0), 2u);
	// Materials 2, 0, 2, 0 give pass 0 for material 0 and pass 1 for material 2. Material 1 has no
	// face and gets no pass.
	EXPECT_EQ(g.getRdrPassMaterial(0, 0), 0u);
	EXPECT_EQ(g.getRdrPassMaterial(0, 1), 2u);
	EXPECT_EQ(g.getRdrPassPrimitiveBlock(0, 1).getNumIndexes(), 6u);
	// A fresh build has 32-bit indexes even for a mesh this small.
	EXPECT_EQ(g.getRdrPassPrimitiveBlock(0, 0).getFormat(), CIndexBuffer::Indices32);
	// The triangle count stays the same whatever the argument.
	EXPECT_EQ(g.getNumTriangles(0), 4.f);
	EXPECT_EQ(g.getNumTriangles(1000), 4.f);
	std::vector<uint32> triangles;
	ASSERT_TRUE(g.retrieveTriangles(triangles));
	EXPECT_EQ(triangles.size(), 12u);
	EXPECT_FALSE(g.isSkinned());
	EXPECT_EQ(g.getVertexBuffer().getPreferredMemory(), CVertexBuffer::StaticPreferred);
	EXPECT_TRUE(g.supportMeshBlockRendering());
	EXPECT_TRUE(g.sortPerMaterial());
}

TEST(MeshGeomBuild, ThreeCoordinateSetSelectsTheExtendedDeclaration)
{
	const uint32 flags = PosNormUV | CVertexBuffer::TexCoord1Flag | CVertexBuffer::PrimaryColorFlag;
	CMesh::CMeshBuild m = VXTEST::makeStrip(1, flags);
	{
		CMeshGeom g;
		g.build(m, 1);
		EXPECT_EQ(g.getVertexBuffer().getVertexSize(), 12u + 12u + 8u + 8u + 4u);
	}
	// Widening set 1 from two floats to three adds 4 bytes, taking the vertex from 44 to 48.
	m.NumCoords[1] = 3;
	m.Faces[0].Corner[0].TexCoords[1] = {1, 2, 3};
	CMeshGeom g;
	g.build(m, 1);
	const CVertexBuffer& vb = g.getVertexBuffer();
	EXPECT_EQ(vb.getValueType(CVertexBuffer::TexCoord1), CVertexBuffer::Float3);
	EXPECT_EQ(vb.getValueType(CVertexBuffer::TexCoord0), CVertexBuffer::Float2);
	EXPECT_EQ(vb.getVertexSize(), 12u + 12u + 8u + 12u + 4u);
	CVertexBufferRead vba;
	vb.lock(vba);
	// Face 0, corner 0 is the first corner used, so its coordinates are in built vertex 0.
	const float* uvw = static_cast<const float*>(vba.getTexCoordPointer(0, 1));
	EXPECT_EQ(uvw[2], 3.f);
}

TEST(MeshGeomBuild, SkinnedFacesFitBlocksOfFifteenBones)
{
	// 20 bones, each face moved by 3 of them.
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::PaletteSkinFlag;
	for (int b = 0; b < 20; ++b)
		m.BonesNames.push_back("bone" + std::to_string(b));
	for (uint32 f = 0; f < 20; ++f)
	{
		for (uint32 c = 0; c < 3; ++c)
		{
			m.Vertices.push_back(CVector(float(f), float(c), 0));
			CMesh::CSkinWeight sw;
			// Face f uses bones f, f + 1 and f + 2, wrapping at 20, so face 19 uses 19, 0 and 1.
			// All twenty bones are in use, more than one block holds.
			sw.MatrixId[0] = (f + c) % 20;
			sw.Weights[0] = 1;
			m.SkinWeights.push_back(sw);
		}
		sint32 base = sint32(3 * f);
		m.Faces.push_back(VXTEST::makeFace(base, base + 1, base + 2));
	}
	// Kept because the build rewrites bone ids in m; the lookup below needs the ids as given.
	const CMesh::CMeshBuild source = m;
	CMeshGeom g;
	g.build(m, 1);
	ASSERT_TRUE(g.isSkinned());
	ASSERT_GE(g.getNbMatrixBlock(), 2u);
	// Zero weights now name the first bone.
	EXPECT_EQ(m.SkinWeights[4].MatrixId[3], m.SkinWeights[4].MatrixId[0]);

	// Every vertex's palette slot names, through its block, the bone of its skin weight.
	CVertexBufferRead vba;
	g.getVertexBuffer().lock(vba);
	uint32 faces = 0;
	for (uint32 b = 0; b < g.getNbMatrixBlock(); ++b)
	{
		const CMeshGeom::CMatrixBlock& mb = g.getMatrixBlock(b);
		EXPECT_LE(mb.NumMatrix, 15u);
		const CIndexBuffer& ib = g.getRdrPassPrimitiveBlock(b, 0);
		CIndexBufferRead iba;
		ib.lock(iba);
		for (uint32 i = 0; i < ib.getNumIndexes(); ++i)
		{
			uint32 v = static_cast<const uint32*>(iba.getPtr())[i];
			const uint8* palette = static_cast<const uint8*>(vba.getPaletteSkinPointer(v));
			ASSERT_LT(palette[0], mb.NumMatrix);
			// A palette byte indexes the block's MatrixId, which in turn indexes the geometry's
			// bone names. Comparing names keeps the check independent of the order of that list.
			const std::string& name = g.getBonesName()[mb.MatrixId[palette[0]]];
			// The built vertex came from some corner: find it through the links.
			for (const CMesh::CVertexLink& link : m.VertexLinks)
				if (link.VertexId == v)
				{
					// No two faces share a position here, so one link identifies the source
					// corner.
					sint32 src = source.Faces[link.Face].Corner[link.Corner].Vertex;
					EXPECT_EQ(name, "bone" + std::to_string(source.SkinWeights[size_t(src)].MatrixId[0]));
					break;
				}
		}
		faces += ib.getNumIndexes() / 3;
	}
	EXPECT_EQ(faces, 20u);
	EXPECT_EQ(g.getVertexBuffer().getPreferredMemory(), CVertexBuffer::RAMPreferred);
	EXPECT_FALSE(g.supportMeshBlockRendering());
	EXPECT_EQ(g.getShadowSkin().Vertices.size(), g.getVertexBuffer().getNumVertices());
}

// Faces of up to twelve bone references, zero weights among them: the blocks hold the bones and
// the faces of the grouping's walk (the smallest bone left current, the remaining faces in
// order, a face taken when it adds the current bone and fits, or adds nothing).
TEST(MeshGeomBuild, SkinnedBlocksAreThoseOfTheGroupingWalk)
{
	// A fixed seed gives the same meshes on every run. The generator relies on unsigned wraparound
	// and returns its upper bits, as the low ones repeat quickly.
	uint32 seed = 7;
	auto rnd = [&](uint32 n)
	{
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % n;
	};
	// Three bones fit in a single block; 20 and 60 exceed the limit and force a split.
	for (const uint32 bones : {3u, 20u, 60u})
	{
		SCOPED_TRACE(std::to_string(bones) + " bones");
		CMesh::CMeshBuild m;
		m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::PaletteSkinFlag;
		for (uint32 b = 0; b < bones; ++b)
			m.BonesNames.push_back("bone" + std::to_string(b));
		for (uint32 f = 0; f < 400; ++f)
		{
			const uint32 near = rnd(bones);
			for (uint32 c = 0; c < 3; ++c)
			{
				m.Vertices.push_back(CVector(float(f), float(c), float(rnd(4))));
				CMesh::CSkinWeight sw;
				for (uint32 k = 0; k < 4; ++k)
				{
					// Ids come from five consecutive bones starting at near, so a face has twelve
					// references but at most five distinct bones and fits in an empty block.
					sw.MatrixId[k] = (near + rnd(5)) % bones;
					sw.Weights[k] = k == 0 || rnd(2) != 0 ? 0.25f : 0.f;
				}
				m.SkinWeights.push_back(sw);
			}
			m.Faces.push_back(VXTEST::makeFace(sint32(3 * f), sint32(3 * f + 1), sint32(3 * f + 2)));
		}
		// Copied before the build so that the walk starts from the weights as given and does its
		// own normalising.
		CMesh::CMeshBuild walked = m;
		CMeshGeom g;
		g.build(m, 1);

		// The walk on the normalised weights: each block's bones and face count.
		for (CMesh::CSkinWeight& sw : walked.SkinWeights)
			for (uint32 k = 1; k < 4; ++k)
				if (sw.Weights[k] == 0)
					sw.MatrixId[k] = sw.MatrixId[0];
		auto refs = [&](uint32 f)
		{
			// Duplicates are kept on purpose: the counts go up and down by references, so both
			// must see the same twelve entries.
			std::vector<uint32> r;
			for (const CMesh::CCorner& c : walked.Faces[f].Corner)
				for (uint32 k = 0; k < 4; ++k)
					r.push_back(walked.SkinWeights[size_t(c.Vertex)].MatrixId[k]);
			return r;
		};
		std::map<uint32, uint32> refCount;
		for (uint32 f = 0; f < walked.Faces.size(); ++f)
			for (uint32 b : refs(f))
				++refCount[b];
		std::vector<uint32> remaining(walked.Faces.size());
		for (uint32 f = 0; f < remaining.size(); ++f)
			remaining[f] = f;
		std::vector<std::pair<std::set<uint32>, uint32>> expected;
		while (!remaining.empty())
		{
			std::set<uint32> inBlock;
			uint32 faces = 0;
			while (!refCount.empty())
			{
				// The map is ordered by bone, so its first entry is the smallest. One with no
				// references left is dropped and the next bone becomes current within the same
				// block.
				if (refCount.begin()->second == 0)
				{
					refCount.erase(refCount.begin());
					continue;
				}
				const uint32 current = refCount.begin()->first;
				bool placed = false;
				for (size_t i = 0; i < remaining.size();)
				{
					const std::vector<uint32> r = refs(remaining[i]);
					std::set<uint32> added;
					for (uint32 b : r)
						if (!inBlock.count(b))
							added.insert(b);
					const bool hasCurrent = std::find(r.begin(), r.end(), current) != r.end();
					// A block holds at most 15 bones: with 13 held, a face adding 2 is taken and
					// one adding 3 waits. A face adding nothing is taken even without the current
					// bone.
					if (!added.empty() && (!hasCurrent || inBlock.size() + added.size() >= 16))
					{
						++i;
						continue;
					}
					for (uint32 b : r)
						--refCount[b];
					inBlock.insert(r.begin(), r.end());
					++faces;
					placed = true;
					// Erasing moves the next face into slot i, so i advances only when a face is
					// skipped.
					remaining.erase(remaining.begin() + std::ptrdiff_t(i));
				}
				// No remaining face with the current bone fits, so the block closes and the faces
				// left over start the next one.
				if (!placed)
					break;
			}
			expected.emplace_back(inBlock, faces);
		}

		ASSERT_EQ(g.getNbMatrixBlock(), expected.size());
		for (uint32 b = 0; b < g.getNbMatrixBlock(); ++b)
		{
			const CMeshGeom::CMatrixBlock& mb = g.getMatrixBlock(b);
			std::set<uint32> held;
			// Cutting off the four letters of "bone" turns the name back into the input's bone
			// number, whatever order the geometry uses.
			for (uint32 j = 0; j < mb.NumMatrix; ++j)
				held.insert(uint32(std::stoul(g.getBonesName()[mb.MatrixId[j]].substr(4))));
			uint32 faces = 0;
			for (uint32 pass = 0; pass < g.getNbRdrPass(b); ++pass)
				faces += g.getRdrPassPrimitiveBlock(b, pass).getNumIndexes() / 3;
			EXPECT_EQ(held, expected[b].first) << "block " << b;
			EXPECT_EQ(faces, expected[b].second) << "block " << b;
		}
	}
}

TEST(MeshGeomBuild, SkinWeightsOneShortBuildUnskinned)
{
	CMesh::CMeshBuild m = VXTEST::makeStrip(1, CVertexBuffer::PositionFlag | CVertexBuffer::PaletteSkinFlag);
	m.BonesNames = {"root"};
	// One weight fewer than there are vertices makes the build drop skinning and its vertex flag
	// rather than throw.
	m.SkinWeights.resize(m.Vertices.size() - 1);
	CMeshGeom g;
	g.build(m, 1);
	EXPECT_FALSE(g.isSkinned());
	EXPECT_EQ(g.getVertexBuffer().getVertexFormat(), CVertexBuffer::PositionFlag);
	EXPECT_EQ(g.getNbMatrixBlock(), 1u);
}

TEST(MeshGeomBuild, BadInputIsRefusedAndEmptyInputBuildsNothing)
{
	CMesh::CMeshBuild skinned = VXTEST::makeStrip(1, CVertexBuffer::PositionFlag | CVertexBuffer::PaletteSkinFlag);
	skinned.BonesNames = {"root"};
	for (CVector& v : skinned.Vertices)
	{
		(void)v;
		CMesh::CSkinWeight sw;
		sw.Weights[0] = 1;
		skinned.SkinWeights.push_back(sw);
	}
	struct Case
	{
		const char* what;
		void (*damage)(CMesh::CMeshBuild&);
	};
	// The base mesh is valid, with one bone and two materials allowed, so bone 1 and material 2
	// are the first values out of range.
	const Case cases[] = {
	    {"material beyond the list", [](CMesh::CMeshBuild& m) { m.Faces[1].MaterialId = 2; }},
	    {"negative material", [](CMesh::CMeshBuild& m) { m.Faces[0].MaterialId = -1; }},
	    {"vertex beyond the list", [](CMesh::CMeshBuild& m) { m.Faces[0].Corner[2].Vertex = 99; }},
	    {"bone beyond the names", [](CMesh::CMeshBuild& m) { m.SkinWeights[3].MatrixId[0] = 1; }},
	    {"weighted second bone beyond the names",
	     [](CMesh::CMeshBuild& m)
	     {
		     m.SkinWeights[1].MatrixId[1] = 5;
		     // The weight makes this slot count, since slots of weight zero take the first bone's
		     // id.
		     m.SkinWeights[1].Weights[1] = 0.5f;
	     }},
	};
	for (const Case& c : cases)
	{
		CMesh::CMeshBuild m = skinned;
		c.damage(m);
		CMeshGeom g;
		EXPECT_THROW(g.build(m, 2), VXMISC::Exception) << c.what;
	}

	CMesh::CMeshBuild empty;
	empty.VertexFlags = PosNormUV;
	// A vertex that no face names gives no matrix block, though the vertex buffer still receives
	// its name.
	empty.Vertices.push_back(CVector(1, 1, 1));
	CMeshGeom g;
	g.build(empty, 1);
	EXPECT_EQ(g.getNbMatrixBlock(), 0u);
	EXPECT_EQ(g.getVertexBuffer().getName(), "CMeshGeom");
	EXPECT_EQ(g.getBoundingBox().getHalfSize(), CVector(0, 0, 0));
}

TEST(MeshGeomBuild, PreciseClippingFromFiveUnits)
{
	for (float half : {5.0f, 4.99f})
	{
		CMesh::CMeshBuild m;
		m.VertexFlags = CVertexBuffer::PositionFlag;
		// The three points lie on one line, so only the extent matters: its half size along x is
		// exactly half. The limit is inclusive, with 5 precise and 4.99 not.
		m.Vertices = {CVector(-half, 0, 0), CVector(half, 0, 0), CVector(0, 0.f, 0)};
		m.Faces = {VXTEST::makeFace(0, 1, 2)};
		CMeshGeom g;
		g.build(m, 1);
		EXPECT_EQ(g.isPreciseClipping(), half >= 5.0f) << half;
	}
}

TEST(MeshBuildRecords, DefaultsAndMaterialRemap)
{
	CMesh::CCorner corner;
	EXPECT_EQ(corner.Vertex, 0);
	EXPECT_EQ(corner.Normal, CVector(0, 0, 0));
	EXPECT_EQ(corner.TexCoords[7].W, 0.f);
	EXPECT_EQ(corner.Color, VXMISC::CRGBA(255, 255, 255, 255));
	EXPECT_EQ(corner.Specular, VXMISC::CRGBA(0, 0, 0, 0));
	CMesh::CMeshBuild m;
	for (uint8 i = 0; i < CVertexBuffer::MaxStage; ++i)
	{
		EXPECT_EQ(m.UVRouting[i], i);
		EXPECT_EQ(m.NumCoords[i], 2u);
	}
	// Skin weights store ids and weights interleaved.
	CMesh::CSkinWeight sw;
	sw.MatrixId[1] = 7;
	sw.Weights[1] = 0.5f;
	VXTEST::CVectorStream out;
	sw.serial(out);
	// Four pairs of a 4-byte id and a 4-byte weight make 32 bytes, so the second id begins at byte
	// 8.
	ASSERT_EQ(out.Bytes.size(), 32u);
	EXPECT_EQ(out.Bytes[8], 7u);

	m = VXTEST::makeStrip(1, CVertexBuffer::PositionFlag);
	m.Faces[1].MaterialId = 1;
	CMeshGeom g;
	g.build(m, 2);
	// The list is indexed by old material and holds the new one. Passes keep their places, so they
	// now read 1, 0 instead of being sorted again.
	g.applyMaterialRemap({1, 0});
	EXPECT_EQ(g.getRdrPassMaterial(0, 0), 1u);
	EXPECT_EQ(g.getRdrPassMaterial(0, 1), 0u);
	VXTEST::CAssertCounter asserts;
	// Both passes fail here: material 1 lies past the one-entry list and material 0 maps to -1.
	// Each raises one assert, and pass 0 keeps its material.
	g.applyMaterialRemap({-1});
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_EQ(g.getRdrPassMaterial(0, 0), 1u);
}
