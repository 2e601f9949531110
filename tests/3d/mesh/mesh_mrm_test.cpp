/*
 * Checks how CMeshMRMGeom is built, saved, read and restored, by turning geometries into bytes in
 * memory and back. A fixture record is built into a geometry, save writes it, and load or the
 * LOD-by-LOD calls read it into another geometry for expectSame to compare. Streamed reading has
 * an order: loadFirstLod reads the header and LOD 0, and loadNextLod then relies on the offsets
 * found there. Tests that edit bytes work out positions from LodOffset, because the offset table
 * ends where the record of LOD 0 begins. Older formats are cut out of a current file or written
 * field by field.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mesh_mrm_fixture.h"
#include "test_support.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using VXMISC::CMemStream;
using VXMISC::CVector;
using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint8;
using VXTEST::CMRMFixture;

namespace
{

// The geometry is not const because serial is one method for both directions, and the stream
// decides which. The bytes are copied out since the stream's buffer ends with this function.
std::vector<uint8> save(CMeshMRMGeom& g)
{
	CMemStream out;
	g.serial(out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

CMemStream input(const std::vector<uint8>& bytes)
{
	CMemStream in(true);
	// An empty vector may give a null data pointer, so the stream is then left unfilled.
	if (!bytes.empty())
		in.fillFrom(bytes.data(), uint32(bytes.size()));
	return in;
}

void load(CMeshMRMGeom& g, const std::vector<uint8>& bytes)
{
	CMemStream in = input(bytes);
	g.serial(in);
	// The read has to end exactly on the last byte. A reader that skips a field or leaves some
	// bytes behind fails here even if the values it did read look right.
	EXPECT_EQ(uint32(in.getPos()), bytes.size());
}

std::vector<CVector> positions(const CVertexBuffer& vb)
{
	std::vector<CVector> out(vb.getNumVertices());
	CVertexBufferRead vba;
	vb.lock(vba);
	// Copies the three floats of each position, 12 bytes, and leaves out any other vertex
	// component. The lock object has to live through the loop because the pointers come from it.
	for (uint32 i = 0; i < out.size(); ++i)
		std::memcpy(&out[i].x, vba.getVertexCoordPointer(i), 12);
	return out;
}

std::vector<uint32> indices(const CIndexBuffer& ib)
{
	std::vector<uint32> out;
	// Gives 32-bit values for 16-bit and 32-bit buffers alike, so two buffers compare by content
	// and their format has to be checked apart.
	ib.toSerialVector(out);
	return out;
}

// The ASSERT on each size protects the indexing loop after it. It leaves this function only, so
// expectSame still goes on to the next LOD.
void expectSameLod(const CMeshMRMGeom::CLod& a, const CMeshMRMGeom::CLod& b)
{
	EXPECT_EQ(a.NumWedges, b.NumWedges);
	ASSERT_EQ(a.RdrPasses.size(), b.RdrPasses.size());
	for (size_t p = 0; p < a.RdrPasses.size(); ++p)
	{
		EXPECT_EQ(a.RdrPasses[p].MaterialId, b.RdrPasses[p].MaterialId);
		EXPECT_EQ(indices(a.RdrPasses[p].PBlock), indices(b.RdrPasses[p].PBlock));
		// Looks at the second argument alone, so the geometry that was read from a stream has to
		// be passed as b.
		EXPECT_EQ(b.RdrPasses[p].PBlock.getName(), "CMeshMRM::CRdrPass::PBlock");
	}
	ASSERT_EQ(a.Geomorphs.size(), b.Geomorphs.size());
	for (size_t g = 0; g < a.Geomorphs.size(); ++g)
	{
		EXPECT_EQ(a.Geomorphs[g].Start, b.Geomorphs[g].Start);
		EXPECT_EQ(a.Geomorphs[g].End, b.Geomorphs[g].End);
	}
	EXPECT_EQ(a.MatrixInfluences, b.MatrixInfluences);
	for (uint32 i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
		EXPECT_EQ(a.InfluencedVertices[i], b.InfluencedVertices[i]);
	ASSERT_EQ(a.SkinVertexBlocks.size(), b.SkinVertexBlocks.size());
	for (size_t s = 0; s < a.SkinVertexBlocks.size(); ++s)
	{
		EXPECT_EQ(a.SkinVertexBlocks[s].FirstVertex, b.SkinVertexBlocks[s].FirstVertex);
		EXPECT_EQ(a.SkinVertexBlocks[s].NumVertices, b.SkinVertexBlocks[s].NumVertices);
	}
}

// Compares the stored content. The number of loaded LODs, the mesh data id, the original skin
// vertices and LodOffset are not compared, so a test that cares about them checks them itself.
void expectSame(const CMeshMRMGeom& a, const CMeshMRMGeom& b)
{
	EXPECT_EQ(a.isSkinned(), b.isSkinned());
	EXPECT_EQ(a.getBonesName(), b.getBonesName());
	EXPECT_EQ(positions(a.getVertexBuffer()), positions(b.getVertexBuffer()));
	EXPECT_EQ(a.getVertexBuffer().getVertexFormat(), b.getVertexBuffer().getVertexFormat());
	ASSERT_EQ(a.getSkinWeights().size(), b.getSkinWeights().size());
	for (size_t v = 0; v < a.getSkinWeights().size(); ++v)
		for (uint32 j = 0; j < 4; ++j)
		{
			EXPECT_EQ(a.getSkinWeights()[v].MatrixId[j], b.getSkinWeights()[v].MatrixId[j]);
			EXPECT_EQ(a.getSkinWeights()[v].Weights[j], b.getSkinWeights()[v].Weights[j]);
		}
	const CMRMLevelDetail &la = a.getLevelDetail(), &lb = b.getLevelDetail();
	EXPECT_EQ(la.MinFaceCount, lb.MinFaceCount);
	EXPECT_EQ(la.MaxFaceCount, lb.MaxFaceCount);
	// The floats are compared exactly, without a tolerance, since storing and reading them must
	// not change a bit.
	EXPECT_EQ(la.DistanceFinest, lb.DistanceFinest);
	EXPECT_EQ(la.DistanceMiddle, lb.DistanceMiddle);
	EXPECT_EQ(la.DistanceCoarsest, lb.DistanceCoarsest);
	EXPECT_EQ(la.InvDistanceRange, lb.InvDistanceRange);
	EXPECT_EQ(la.DistanceExponent, lb.DistanceExponent);
	EXPECT_EQ(a.getBoundingBox().getCenter(), b.getBoundingBox().getCenter());
	EXPECT_EQ(a.getBoundingBox().getHalfSize(), b.getBoundingBox().getHalfSize());
	ASSERT_EQ(a.getShadowSkin().Vertices.size(), b.getShadowSkin().Vertices.size());
	for (size_t v = 0; v < a.getShadowSkin().Vertices.size(); ++v)
	{
		EXPECT_EQ(a.getShadowSkin().Vertices[v].Vertex, b.getShadowSkin().Vertices[v].Vertex);
		EXPECT_EQ(a.getShadowSkin().Vertices[v].MatrixId, b.getShadowSkin().Vertices[v].MatrixId);
	}
	EXPECT_EQ(a.getShadowSkin().Triangles, b.getShadowSkin().Triangles);
	ASSERT_EQ(a.getNbLod(), b.getNbLod());
	for (uint32 l = 0; l < a.getNbLod(); ++l)
	{
		expectSameLod(a.getLod(l), b.getLod(l));
		EXPECT_EQ(a.getLodInfos()[l].FirstWedge, b.getLodInfos()[l].FirstWedge);
		EXPECT_EQ(a.getLodInfos()[l].EndWedge, b.getLodInfos()[l].EndWedge);
	}
}

// Copies the bytes because pos may not be aligned for a sint32. The caller has to make sure that
// four bytes follow pos.
sint32 readSint32(const std::vector<uint8>& bytes, size_t pos)
{
	sint32 v;
	std::memcpy(&v, bytes.data() + pos, 4);
	return v;
}

} // namespace

TEST(MeshMRMGeom, BuildCopiesTheRecordAndCompactsTheBones)
{
	CMRMFixture fx(true);
	CMeshMRMGeom g;
	EXPECT_EQ(g.getMeshDataId(), 0u);
	fx.build(g);

	ASSERT_EQ(g.getNbLod(), 3u);
	EXPECT_EQ(g.getNbLodLoaded(), 3u);
	// Ranges are half open: LOD 0 brings vertices 0 to 2, LOD 1 adds 3 and 4, and LOD 2 adds 5.
	// Each range starts where the one before it ends, and the last end is the vertex count, 6.
	const uint32 wedges[3][2] = {{0, 3}, {3, 5}, {5, 6}};
	for (uint32 l = 0; l < 3; ++l)
	{
		EXPECT_EQ(g.getLodInfos()[l].FirstWedge, wedges[l][0]);
		EXPECT_EQ(g.getLodInfos()[l].EndWedge, wedges[l][1]);
	}
	EXPECT_EQ(g.getLevelDetail().MinFaceCount, 1u);
	EXPECT_EQ(g.getLevelDetail().MaxFaceCount, 4u);
	// The fixture's distances run from 1 to 50, so the inverse of the range is 1 / (50 - 1).
	EXPECT_FLOAT_EQ(g.getLevelDetail().InvDistanceRange, 1.f / 49.f);
	// The id was 0 before the build. One build makes it 1, and so does one load in the round trip
	// test below.
	EXPECT_EQ(g.getMeshDataId(), 1u);
	EXPECT_EQ(g.getBoundingBox().getMin(), CVector(0, 0, 1));
	EXPECT_EQ(g.getBoundingBox().getMax(), CVector(5, 25, 1));

	// Bone 5 is met first, then bone 3; the unused entry keeps its id.
	EXPECT_EQ(g.getBonesName(), (std::vector<std::string>{"bone5", "bone3"}));
	EXPECT_EQ(g.getSkinWeights()[0].MatrixId[0], 0u);
	EXPECT_EQ(g.getSkinWeights()[0].MatrixId[1], 1u);
	// Id 4 lies beyond the two-entry bone list, so a range check on bone ids has to leave unused
	// entries out, or this valid geometry would be refused.
	EXPECT_EQ(g.getSkinWeights()[0].MatrixId[2], 4u);
	EXPECT_EQ(g.getSkinWeights()[4].MatrixId[0], 1u);
	EXPECT_EQ(g.getLod(2).MatrixInfluences, (std::vector<uint32>{0, 1}));

	// Influenced 0, 2, 4, 5 of six: blocks {0,1}, {2,1}, {4,2}.
	const auto& blocks = g.getLod(2).SkinVertexBlocks;
	ASSERT_EQ(blocks.size(), 3u);
	EXPECT_EQ(blocks[0].FirstVertex, 0u);
	EXPECT_EQ(blocks[1].FirstVertex, 2u);
	EXPECT_EQ(blocks[2].FirstVertex, 4u);
	EXPECT_EQ(blocks[2].NumVertices, 2u);

	ASSERT_EQ(g.getOriginalSkinVertices().size(), 6u);
	EXPECT_EQ(g.getOriginalSkinVertices()[5], VXTEST::mrmPosition(5));
	EXPECT_EQ(g.getOriginalSkinNormals()[5], CVector(0, 0, 1));
	EXPECT_FALSE(g.supportMeshBlockRendering());
	EXPECT_STREQ(g.getClassName().c_str(), "CMeshMRMGeom");

	// The remap is indexed by the old material and holds the new one. Here 0 becomes 1 and 1
	// becomes 0, which swaps the materials of the two passes.
	std::vector<sint32> remap = {1, 0};
	g.applyMaterialRemap(remap);
	EXPECT_EQ(g.getRdrPassMaterial(1, 0), 1u);
	EXPECT_EQ(g.getRdrPassMaterial(1, 1), 0u);
}

TEST(MeshMRMGeom, SavesAndLoadsWholeAndLodByLod)
{
	for (bool skinned : {false, true})
	{
		SCOPED_TRACE(skinned);
		CMRMFixture fx(skinned);
		CMeshMRMGeom g;
		fx.build(g);
		// Bone 1 exists only in the skinned fixture, so the unskinned run gives each shadow vertex
		// matrix 0.
		g.setShadowMesh({{CVector(1, 2, 3), 0}, {CVector(4, 5, 6), skinned ? 1u : 0u}, {CVector(7, 8, 9), 0}},
		                {0, 1, 2});
		const std::vector<uint8> bytes = save(g);

		CMeshMRMGeom whole;
		load(whole, bytes);
		expectSame(g, whole);
		EXPECT_EQ(whole.getNbLodLoaded(), 3u);
		EXPECT_FALSE(whole.isBoneIdComputed());
		EXPECT_EQ(whole.getMeshDataId(), 1u);
		// The unskinned copy of the vertices is kept for skinned geometries alone; the other kind
		// has nothing to restore.
		EXPECT_EQ(whole.getOriginalSkinVertices().size(), skinned ? 6u : 0u);

		// Each table entry is the distance from the table to its LOD record.
		CMemStream in = input(bytes);
		CMeshMRMGeom streamed;
		streamed.loadFirstLod(in);
		EXPECT_EQ(streamed.getNbLodLoaded(), 1u);
		expectSameLod(g.getLod(0), streamed.getLod(0));
		// After loadFirstLod the ranges and offsets of the three LODs are known, but LOD 1 is
		// still an empty record.
		EXPECT_EQ(streamed.getLod(1).RdrPasses.size(), 0u);
		const auto& infos = streamed.getLodInfos();
		// The table has one 4-byte entry per LOD and the record of LOD 0 follows it at once, so it
		// starts 3 * 4 = 12 bytes before that record. Entry 0 therefore holds 12.
		const size_t table = infos[0].LodOffset - 3 * 4;
		for (uint32 l = 0; l < 3; ++l)
		{
			EXPECT_EQ(size_t(readSint32(bytes, table + 4 * l)), infos[l].LodOffset - table);
			CMemStream lodBytes;
			// Writes a copy of the LOD alone, since serial needs a non-const object, to get the
			// exact bytes expected at its offset.
			CMeshMRMGeom::CLod lod = g.getLod(l);
			lod.serial(lodBytes);
			// Keeps the memcmp below from reading past the end of the file's bytes.
			ASSERT_LE(infos[l].LodOffset + lodBytes.length(), bytes.size());
			EXPECT_EQ(std::memcmp(bytes.data() + infos[l].LodOffset, lodBytes.buffer(), lodBytes.length()), 0);
		}

		// The next LOD is found from any position.
		in.seek(3, VXMISC::IStream::begin);
		streamed.loadNextLod(in);
		EXPECT_EQ(streamed.getNbLodLoaded(), 2u);
		expectSameLod(g.getLod(1), streamed.getLod(1));
		streamed.loadNextLod(in);
		// One call more than there are LODs: with the three loaded, it must change nothing.
		streamed.loadNextLod(in);
		EXPECT_EQ(streamed.getNbLodLoaded(), 3u);
		expectSame(g, streamed);

		// Four calls for two LODs that can go. LOD 0 is never unloaded, so the count stops at 1.
		for (int i = 0; i < 4; ++i)
			streamed.unloadNextLod(in);
		EXPECT_EQ(streamed.getNbLodLoaded(), 1u);
		EXPECT_EQ(streamed.getLod(2).NumWedges, 0u);
		expectSameLod(g.getLod(0), streamed.getLod(0));
		// Unloading clears the LOD record but does not shrink the vertex buffer.
		EXPECT_EQ(streamed.getVertexBuffer().getNumVertices(), 6u);
	}
}

// A level that adds no vertex after the last one (a mesh already at its coarsest face count)
// stores an empty range at the end of the vertices.
TEST(MeshMRMGeom, OlderHeadersReadWithoutTheFieldsTheyLack)
{
	// An unskinned geometry, its header cut back one version at a time: version 4 has no shadow
	// skin, 3 no skin weights, 2 no bone names, 1 no vertex program, 0 no blend shapes.
	CMRMFixture fx(false);
	CMeshMRMGeom g;
	fx.build(g);
	std::vector<uint8> bytes = save(g);
	ASSERT_EQ(bytes[0], 5);
	CMeshMRMGeom current;
	load(current, bytes);
	const size_t table = current.getLodInfos()[0].LodOffset - 4 * current.getNbLod();
	// The lengths of a null vertex program and of an empty morpher are measured from what they
	// write, so the cuts below stay right if their formats change.
	CMemStream program, morpher;
	VXMISC::IStreamable* none = nullptr;
	program.serialIStreamable(none);
	CMeshMorpher().serial(morpher);
	// Position and size of each field to cut, in the order of the cuts. The first two are empty
	// lists before the table: 8 bytes of shadow vertices and triangles, then 4 bytes of skin
	// weights. The other three all start at 1, right after the version byte, because each cut
	// moves the next field there.
	const std::pair<size_t, size_t> dropped[] = {
	    {table - 8, 8}, {table - 12, 4}, {1, 4}, {1, program.length()}, {1, morpher.length()}};
	// There is no loop condition because an unsigned version is always at least 0 and would wrap
	// to 255. The break at the end stops the loop after version 0.
	for (uint8 version = 4;; --version)
	{
		SCOPED_TRACE(int(version));
		const auto [at, size] = dropped[4 - version];
		// The table needs no correction after a cut, since its entries count from the table itself
		// and the cuts all lie before it. An unskinned geometry has no weights to move into the
		// LOD data either.
		bytes.erase(bytes.begin() + sint32(at), bytes.begin() + sint32(at + size));
		bytes[0] = version;
		CMeshMRMGeom old;
		load(old, bytes);
		expectSame(g, old);
		if (version == 0)
			break;
	}
}

TEST(MeshMRMGeom, LodsAddingNoVertexAtTheEndSaveAndLoad)
{
	CMRMFixture fx(false);
	// The fourth LOD uses the same six vertices as the third, so it adds none and its own vertex
	// range is empty.
	fx.Record.Lods.push_back(fx.Record.Lods[2]);
	fx.Record.Lods.back().Geomorphs.clear();
	CMeshMRMGeom g;
	fx.build(g);
	// Counting starts after the build, so the zero expected at the end covers the save and both
	// ways of loading.
	VXTEST::CAssertCounter asserts;
	const std::vector<uint8> bytes = save(g);
	CMeshMRMGeom whole;
	load(whole, bytes);
	expectSame(g, whole);
	EXPECT_EQ(whole.getNbLodLoaded(), 4u);
	CMemStream in = input(bytes);
	CMeshMRMGeom streamed;
	streamed.loadFirstLod(in);
	for (uint32 l = 1; l < 4; ++l)
		streamed.loadNextLod(in);
	expectSame(g, streamed);
	EXPECT_EQ(asserts.count(), 0u);
}

TEST(MeshMRMGeom, PassesPastSixteenBitIndicesSurviveTheFile)
{
	// The finest LOD reaches vertex 69999: its passes need 32-bit indices.
	const uint32 numVertices = 70000;
	CMRMFixture fx(false, numVertices);
	CMeshMRMGeom::CRdrPass& pass = fx.Record.Lods[2].RdrPasses[0];
	std::vector<uint32> wide;
	// Steps by whole triangles. 70000 is 3 * 23333 + 1, so the loop stops at 69998 and misses the
	// last vertex. The extra triangle added after it brings in 69999.
	for (uint32 v = 0; v + 2 < numVertices; v += 3)
		wide.insert(wide.end(), {v, v + 1, v + 2});
	wide.insert(wide.end(), {numVertices - 3, numVertices - 2, numVertices - 1});
	// The format is set before the indices are written, since an index such as 69999 does not fit
	// in 16 bits.
	pass.PBlock.setFormat(CIndexBuffer::Indices32);
	VXTEST::setPass(pass, 0, wide);
	CMeshMRMGeom g;
	fx.build(g);

	CMeshMRMGeom back;
	load(back, save(g));
	expectSame(g, back);
	EXPECT_EQ(back.getLod(2).RdrPasses[0].PBlock.getFormat(), CIndexBuffer::Indices32);
	EXPECT_EQ(back.getLod(0).RdrPasses[0].PBlock.getFormat(), CIndexBuffer::Indices16);

	std::vector<CVector> vertices;
	std::vector<uint32> triangles;
	ASSERT_TRUE(back.buildGeometryForLod(2, vertices, triangles));
	EXPECT_EQ(vertices.back(), VXTEST::mrmPosition(numVertices - 1));
	// The LOD has a second pass of one triangle, which adds three indices: 70002 + 3 = 70005.
	EXPECT_EQ(triangles.size(), wide.size() + 3);
}

TEST(MeshMRMGeom, MeshBuildWithoutFacesGivesAnEmptyGeometry)
{
	CMesh::CMeshBuild m;
	m.Vertices = {CVector(1, 2, 3), CVector(4, 5, 6)};
	std::vector<CMesh::CMeshBuild*> blendShapes;
	CMeshMRMGeom g;
	// There are two vertices but no face. The result must be an empty geometry with a zero box,
	// not a box around the unused points.
	g.build(m, blendShapes, 1);
	EXPECT_EQ(g.getNbLod(), 0u);
	EXPECT_EQ(g.getVertexBuffer().getNumVertices(), 0u);
	EXPECT_EQ(g.getBoundingBox().getCenter(), CVector::Zero);
	EXPECT_EQ(g.getBoundingBox().getHalfSize(), CVector::Zero);

	CMeshMRMGeom back;
	load(back, save(g));
	EXPECT_EQ(back.getNbLod(), 0u);
	EXPECT_TRUE(back.getLodInfos().empty());
	CMemStream in = input(save(g));
	// With no LOD in the file, loadFirstLod has to return without reading a record, and the count
	// stays 0.
	back.loadFirstLod(in);
	EXPECT_EQ(back.getNbLodLoaded(), 0u);

	// The builder gives the distances and the LOD chain.
	CMRMFixture fx(false);
	fx.Mesh.Faces.resize(1);
	fx.Mesh.Faces[0].Corner[1].Vertex = 1;
	fx.Mesh.Faces[0].Corner[2].Vertex = 2;
	CMRMParameters params;
	params.DistanceFinest = 2;
	params.DistanceMiddle = 3;
	params.DistanceCoarsest = 4;
	// Builds into the geometry that the first build left empty, so the new data must replace that
	// state.
	g.build(fx.Mesh, blendShapes, 1, params);
	EXPECT_EQ(g.getNbLod(), 11u);
	EXPECT_EQ(g.getLevelDetail().DistanceMiddle, 3.f);
}

TEST(MeshMRMGeom, SkinnedInPlaceSavesTheUnskinnedVertices)
{
	CMRMFixture fx(true);
	CMeshMRMGeom g;
	fx.build(g);
	{
		// The braces end the write access before save reads the same buffer.
		CVertexBufferReadWrite vba;
		g.getVertexBufferForWrite().lock(vba);
		for (uint32 i = 0; i < 6; ++i)
			vba.setVertexCoord(i, 100.f, 100.f, 100.f);
	}
	CMeshMRMGeom back;
	load(back, save(g));
	const std::vector<CVector> expected = {VXTEST::mrmPosition(0), VXTEST::mrmPosition(1), VXTEST::mrmPosition(2),
	                                       VXTEST::mrmPosition(3), VXTEST::mrmPosition(4), VXTEST::mrmPosition(5)};
	EXPECT_EQ(positions(back.getVertexBuffer()), expected);
	// Saving also changes g: its own buffer holds the unskinned positions afterwards, not the
	// values of 100 written above.
	EXPECT_EQ(positions(g.getVertexBuffer()), expected);

	// A LOD's own vertices come back alone.
	{
		CVertexBufferReadWrite vba;
		g.getVertexBufferForWrite().lock(vba);
		for (uint32 i = 0; i < 6; ++i)
			vba.setVertexCoord(i, 100.f, 100.f, 100.f);
	}
	// Works on a copy of the LOD, so the restored flag is set on that copy, while the positions
	// are written into the buffer of g.
	CMeshMRMGeom::CLod lod = g.getLod(1);
	g.restoreOriginalSkinPart(lod);
	EXPECT_TRUE(lod.OriginalSkinRestored);
	const std::vector<CVector> after = positions(g.getVertexBuffer());
	EXPECT_EQ(after[0], VXTEST::mrmPosition(0));
	EXPECT_EQ(after[4], VXTEST::mrmPosition(4));
	// Vertex 3 stays as it was because no bone influences it, and vertex 5 because it lies past
	// the end of LOD 1.
	EXPECT_EQ(after[3], CVector(100, 100, 100));
	EXPECT_EQ(after[5], CVector(100, 100, 100));
}

namespace
{

// A stream of version 0 to 3: the skin weights (ids 7 and 2) travel with each LOD's vertices.
// Version 0 has no bone name, program or blend shape; version 3 has them all, with ten bone
// names. LOD records of version 1 on hold the skin blocks {0, 1} and {2, 1}.
std::vector<uint8> oldStream(uint32 version, uint32 lodVersion)
{
	CMemStream f;
	f.serialVersion(version);
	if (version >= 3)
	{
		// In this version the bone ids are indices into these names. Ten names make the ids 7, 2
		// and the unused 9 valid.
		std::vector<std::string> names;
		for (char c = '0'; c <= '9'; ++c)
			names.push_back(std::string("bone") + c);
		f.serialCont(names);
	}
	if (version >= 2)
	{
		VXMISC::IStreamable* none = nullptr;
		f.serialIStreamable(none);
	}
	if (version >= 1)
	{
		CMeshMorpher morpher;
		morpher.serial(f);
	}
	bool skinned = true;
	f.serial(skinned);
	VXMISC::CAABBoxExt box;
	box.setHalfSize(CVector(1, 1, 1));
	f.serial(box);
	uint32 maxFace = 1, minFace = 1;
	f.serial(maxFace, minFace);
	// The distances 1, 2 and 3, then the inverse range 1 / (3 - 1) = 0.5, then the exponent, which
	// is 1 because 2 lies halfway between 1 and 3.
	float distances[5] = {1, 2, 3, 0.5f, 1};
	for (float& d : distances)
		f.serial(d);
	std::vector<CMeshMRMGeom::CLodInfo> infos(1);
	infos[0].EndWedge = 3;
	f.serialCont(infos);
	uint32 numVertices = 3;
	f.serial(numVertices);
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	vb.setNumVertices(3);
	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		for (uint32 i = 0; i < 3; ++i)
			vba.setVertexCoord(i, VXTEST::mrmPosition(i));
	}
	// Writes the description of the buffer only. The vertices themselves come after the LOD
	// record, through serialSubset.
	vb.serialHeader(f);
	// The table has a single entry of 4 bytes, so the record it points to starts 4 bytes from the
	// table's start.
	sint32 offset = 4;
	f.serial(offset);

	f.serialVersion(lodVersion);
	uint32 numWedges = 3;
	f.serial(numWedges);
	std::vector<CMeshMRMGeom::CRdrPass> passes(1);
	VXTEST::setPass(passes[0], 0, {0, 1, 2});
	f.serialCont(passes);
	std::vector<CMRMGeomorph> geomorphs;
	f.serialCont(geomorphs);
	std::vector<uint32> influences = {7, 2};
	f.serialCont(influences);
	// One list per number of bones: vertices 0 and 2 use one bone and vertex 1 uses two.
	std::vector<uint32> lists[4] = {{0, 2}, {1}, {}, {}};
	for (auto& list : lists)
		f.serialCont(list);
	if (lodVersion >= 1)
	{
		std::vector<CMeshMRMGeom::CSkinVertexBlock> blocks = {{0, 1}, {2, 1}};
		f.serialCont(blocks);
	}

	f.serialVersion(0);
	vb.serialSubset(f, 0, 3);
	for (uint32 i = 0; i < 3; ++i)
	{
		CMesh::CSkinWeight sw;
		sw.MatrixId[0] = i == 1 ? 2 : 7;
		sw.Weights[0] = 1.f;
		// Only vertex 1 uses a second bone, 2 again.
		sw.MatrixId[1] = i == 1 ? 2 : 9;
		// Id 9 has weight 0 on vertices 0 and 2, so it must not show up among the bones used. The
		// version 0 test expects 2 and 7 alone.
		sw.Weights[1] = i == 1 ? 0.5f : 0.f;
		f.serial(sw);
	}
	return std::vector<uint8>(f.buffer(), f.buffer() + f.length());
}

} // namespace

TEST(MeshMRMGeom, VersionZeroStreamsHoldSkeletonBoneIds)
{
	CMeshMRMGeom g;
	load(g, oldStream(0, 0));
	EXPECT_TRUE(g.isBoneIdComputed());
	EXPECT_TRUE(g.getBonesName().empty());
	EXPECT_EQ(g.getMeshVertexProgram(), nullptr);
	EXPECT_TRUE(g.getMeshMorpher().BlendShapes.empty());
	// The ids come out in rising order although the LOD lists its influences as 7, 2.
	EXPECT_EQ(g.getBonesId(), (std::vector<sint32>{2, 7}));
	ASSERT_EQ(g.getSkinWeights().size(), 3u);
	EXPECT_EQ(g.getSkinWeights()[1].MatrixId[0], 2u);
	EXPECT_EQ(g.getOriginalSkinVertices().size(), 3u);
	EXPECT_EQ(g.getOriginalSkinVertices()[2], VXTEST::mrmPosition(2));
	// Vertices 0, 1 and 2 are all influenced: one block.
	ASSERT_EQ(g.getLod(0).SkinVertexBlocks.size(), 1u);
	EXPECT_EQ(g.getLod(0).SkinVertexBlocks[0].NumVertices, 3u);
	EXPECT_EQ(indices(g.getRdrPassPrimitiveBlock(0, 0)), (std::vector<uint32>{0, 1, 2}));

	// The same by LODs; a bound geometry is not saved.
	CMeshMRMGeom streamed;
	CMemStream in = input(oldStream(0, 0));
	streamed.loadFirstLod(in);
	EXPECT_EQ(streamed.getNbLodLoaded(), 1u);
	EXPECT_EQ(streamed.getBonesId(), (std::vector<sint32>{2, 7}));
	// Created after the loads, so the one assert counted belongs to the save.
	VXTEST::CAssertCounter asserts;
	CMemStream out;
	streamed.serial(out);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_BoneIdComputed == false");

	// From version 1 on, the LOD record keeps the blocks it stores.
	CMeshMRMGeom blocks;
	load(blocks, oldStream(0, 1));
	// The influence lists alone would give one block of three vertices, as above. Two blocks prove
	// that the stored ones were used.
	ASSERT_EQ(blocks.getLod(0).SkinVertexBlocks.size(), 2u);
	EXPECT_EQ(blocks.getLod(0).SkinVertexBlocks[1].FirstVertex, 2u);
	EXPECT_EQ(blocks.getLod(0).SkinVertexBlocks[1].NumVertices, 1u);
}

TEST(MeshMRMGeom, VersionThreeStreamsTakeTheSkinWeightsWithEachLod)
{
	CMeshMRMGeom g;
	load(g, oldStream(3, 1));
	EXPECT_FALSE(g.isBoneIdComputed());
	EXPECT_EQ(g.getBonesName().size(), 10u);
	ASSERT_EQ(g.getSkinWeights().size(), 3u);
	// Unlike build, reading does not renumber the ids: 7 stays the index of bone7 in the ten
	// names.
	EXPECT_EQ(g.getSkinWeights()[0].MatrixId[0], 7u);
	EXPECT_EQ(g.getSkinWeights()[1].MatrixId[0], 2u);
	EXPECT_EQ(g.getSkinWeights()[1].Weights[1], 0.5f);
	ASSERT_EQ(g.getOriginalSkinVertices().size(), 3u);
	EXPECT_EQ(g.getOriginalSkinVertices()[2], VXTEST::mrmPosition(2));
}

TEST(MeshMRMGeom, DistanceSetupNeedsIncreasingDistances)
{
	CMRMFixture fx(false);
	CMeshMRMGeom g;
	fx.build(g);
	struct Case
	{
		float finest, middle, coarsest;
		bool changes;
	};
	// The setup is taken only if 0 <= finest < middle < coarsest. The refused cases have finest
	// equal to middle, a negative finest, and middle equal to coarsest.
	const Case cases[] = {{10, 10, 20, false}, {-1, 10, 20, false}, {0, 20, 20, false}, {0, 10, 20, true}};
	for (const Case& c : cases)
	{
		// Each case starts from a fresh copy, so a refused setup is compared with the fixture's
		// own 1, 10 and 50.
		CMeshMRMGeom h = g;
		h.changeMRMDistanceSetup(c.finest, c.middle, c.coarsest);
		const CMRMLevelDetail& ld = h.getLevelDetail();
		if (c.changes)
		{
			EXPECT_EQ(ld.DistanceFinest, 0.f);
			EXPECT_EQ(ld.DistanceMiddle, 10.f);
			EXPECT_EQ(ld.DistanceCoarsest, 20.f);
			EXPECT_FLOAT_EQ(ld.InvDistanceRange, 0.05f);
			EXPECT_FLOAT_EQ(ld.DistanceExponent, 1.f);
		}
		else
		{
			EXPECT_EQ(ld.DistanceFinest, 1.f) << c.finest;
			EXPECT_EQ(ld.DistanceMiddle, 10.f) << c.finest;
			EXPECT_EQ(ld.DistanceCoarsest, 50.f) << c.finest;
		}
	}
}

TEST(MeshMRMGeom, SkinAndShadowGroupingLimits)
{
	// The skin limit is strict: 4999 vertices can be grouped and 5000 cannot.
	for (uint32 n : {4999u, 5000u})
	{
		CMRMFixture fx(true, n);
		CMeshMRMGeom g;
		fx.build(g);
		EXPECT_EQ(g.supportSkinGrouping(), n == 4999u) << n;
	}
	CMRMFixture unskinned(false);
	CMeshMRMGeom plain;
	unskinned.build(plain);
	EXPECT_FALSE(plain.supportSkinGrouping());
	uint heapFormat = 0, heapVertices = 0;
	EXPECT_TRUE(plain.getVBHeapInfo(heapFormat, heapVertices));

	CMRMFixture fx(true);
	CMeshMRMGeom g;
	fx.build(g);
	for (uint32 n : {0u, 1u, 3000u, 3001u})
	{
		g.setShadowMesh(std::vector<CShadowVertex>(n), {});
		EXPECT_EQ(g.getNumShadowSkinVertices(), n);
		// The shadow limit includes its bound, so 3000 is accepted, and an empty shadow skin is
		// refused.
		const bool expected = n >= 1 && n <= 3000;
		EXPECT_EQ(g.supportShadowSkinGrouping(), expected) << n;
		// compileRunTime works the answer out again and must agree with what setShadowMesh left.
		g.compileRunTime();
		EXPECT_EQ(g.supportShadowSkinGrouping(), expected) << n;
	}
}

namespace
{

// The bytes of a built geometry after a change of its record and of the geometry.
template <class F> std::vector<uint8> damaged(F change)
{
	CMRMFixture fx(true);
	CMeshMRMGeom g;
	// change runs twice: first to alter the record before the build, then with true to alter the
	// finished geometry. A change of the record has no effect the second time, as build has
	// already copied it.
	change(fx, g, false);
	VXTEST::CAssertCounter asserts;
	fx.build(g);
	change(fx, g, true);
	return save(g);
}

// Replaces the uint32 written just before the first copy of the float marker.
std::vector<uint8> patchBefore(std::vector<uint8> bytes, float marker, uint32 value)
{
	// Starts at 4 so that a uint32 fits before the marker, and moves by single bytes because
	// fields are not aligned in the stream.
	for (size_t i = 4; i + 4 <= bytes.size(); ++i)
		if (std::memcmp(bytes.data() + i, &marker, 4) == 0)
		{
			std::memcpy(bytes.data() + i - 4, &value, 4);
			return bytes;
		}
	ADD_FAILURE() << "marker not found";
	return bytes;
}

} // namespace

TEST(MeshMRMGeom, DamagedFilesAreRefused)
{
	using CGeom = CMeshMRMGeom;
	auto none = [](CMRMFixture&, CGeom&, bool) {};
	// The undamaged bytes are loaded once first; otherwise the cases below could throw for a
	// reason other than their damage.
	const std::vector<uint8> good = damaged(none);
	{
		CGeom g;
		load(g, good);
	}
	std::vector<uint8> cut = good;
	cut.resize(good.size() - 7);
	std::vector<uint8> newer = good;
	newer[0] = 6;

	// The table entry of LOD 1, found from where LOD 0 starts.
	CGeom header;
	CMemStream headerIn = input(good);
	header.loadFirstLod(headerIn);
	const size_t table = header.getLodInfos()[0].LodOffset - 12;
	auto entry = [&](sint32 value)
	{
		std::vector<uint8> bytes = good;
		// The entry of LOD 1 is the second in the table, 4 bytes after its start.
		std::memcpy(bytes.data() + table + 4, &value, 4);
		return bytes;
	};
	// The skinned flag follows the bone names, the program and the blend shapes.
	std::vector<uint8> unskinned = good;
	{
		CMemStream names, program, morpher;
		std::vector<std::string> boneNames = header.getBonesName();
		names.serialCont(boneNames);
		VXMISC::IStreamable* none = nullptr;
		program.serialIStreamable(none);
		CMeshMorpher().serial(morpher);
		const size_t flag = 1 + names.length() + program.length() + morpher.length();
		// Confirms that the computed position really is the skinned flag before it is cleared.
		// Clearing it leaves the skin weights in a file that calls itself unskinned.
		EXPECT_EQ(unskinned[flag], 1);
		unskinned[flag] = 0;
	}
	const float marker = 0.625f;
	// NumWedges follows the one-byte version of the LOD record.
	auto lodWedges = [&](uint32 lod, uint32 value)
	{
		std::vector<uint8> bytes = good;
		std::memcpy(bytes.data() + header.getLodInfos()[lod].LodOffset + 1, &value, 4);
		return bytes;
	};

	struct Case
	{
		const char* what;
		std::vector<uint8> bytes;
	};
	// The values sit at or just past the limits of the fixture: LOD 0 has 3 vertices, LOD 1 has 5,
	// the buffer has 6 and there are two bones. So index 3, geomorph end 5, size 7 and bone 2 are
	// all out of range.
	const Case cases[] = {
	    {"truncated", cut},
	    {"newer version", newer},
	    {"index beyond the LOD's vertices", damaged(
	                                            [](CMRMFixture& fx, CGeom&, bool) {
		                                            VXTEST::setPass(fx.Record.Lods[0].RdrPasses[0], 0, {0, 1, 3});
	                                            })},
	    {"LOD larger than the buffer", lodWedges(2, 7)},
	    {"LOD smaller than its passes", lodWedges(1, 3)},
	    {"geomorph beyond the LOD",
	     damaged([](CMRMFixture& fx, CGeom&, bool) { fx.Record.Lods[1].Geomorphs[0].End = 5; })},
	    {"influenced vertex beyond the LOD",
	     damaged([](CMRMFixture& fx, CGeom&, bool) { fx.Record.Lods[0].InfluencedVertices[3] = {3}; })},
	    {"matrix influence of no bone",
	     damaged([](CMRMFixture& fx, CGeom&, bool) { fx.Record.Lods[1].MatrixInfluences.push_back(9); })},
	    {"shadow vertex of no bone", damaged(
	                                     [](CMRMFixture&, CGeom& g, bool built)
	                                     {
		                                     if (built)
			                                     g.setShadowMesh({{CVector(), 2}}, {});
	                                     })},
	    {"shadow triangle beyond the shadow vertices", damaged(
	                                                       [](CMRMFixture&, CGeom& g, bool built)
	                                                       {
		                                                       if (built)
			                                                       g.setShadowMesh({{CVector(), 0}}, {0, 0, 1});
	                                                       })},
	    {"skin weight of no bone", patchBefore(good, marker, 2)},
	    {"skin weights in an unskinned file", unskinned},
	    {"LOD offset inside the table", entry(4)},
	    {"LOD offset past the end", entry(sint32(good.size()))},
	    {"negative LOD offset", entry(-40)},
	};
	for (const Case& c : cases)
	{
		CMemStream in = input(c.bytes);
		CGeom g;
		EXPECT_THROW(g.serial(in), VXMISC::EStream) << c.what;
		// A new stream and a new geometry are used, since the failed read leaves both partly
		// advanced. The streamed read must go through every LOD, because damage in a later record
		// shows only when that LOD is loaded.
		CMemStream in2 = input(c.bytes);
		CGeom h;
		EXPECT_THROW(
		    {
			    h.loadFirstLod(in2);
			    for (int i = 0; i < 3; ++i)
				    h.loadNextLod(in2);
		    },
		    VXMISC::EStream)
		    << c.what;
	}
}
