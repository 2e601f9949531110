/*
 * Runs the LOD character manager against a null driver that records its draws instead of showing
 * them. The fixture puts one quad shape named "orc" in a bank, compiles it, and hands out
 * instances bound to it. Rendering tests open a batch with beginRender, add instances, close it
 * with endRender and then decode the vertices and indices of the recorded draw. The other tests
 * follow the name table over the banks, the ray test, and the 32-texel slots that instances take
 * in one shared texture, from binding through composition to the partial upload.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver_null.h"
#include "test_3d.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/lod_character_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A quad of side 2 in the XY plane facing +Z, with one key that is its rest pose.
void fillQuad(CLodCharacterShape& shape, const std::string& name)
{
	// The build's lists run in parallel, one entry per vertex, so each pass of the loop adds to
	// all four of them. The mesh goes in before the animation because addAnim checks the key list
	// against the shape's vertex count: here 1 key times 4 vertices.
	CLodCharacterShapeBuild b;
	const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
	for (uint32 i = 0; i < 4; ++i)
	{
		b.Vertices.emplace_back(c[i][0], c[i][1], 0);
		// Maps a corner from -1..1 to 0..1, so vertex 0 gets (0, 0) and vertex 2 gets (1, 1). The
		// slot tests rely on these two extremes.
		b.UVs.emplace_back((c[i][0] + 1) / 2, (c[i][1] + 1) / 2);
		b.Normals.emplace_back(0, 0, 1);
		CMesh::CSkinWeight w;
		w.Weights[0] = 1;
		b.SkinWeights.push_back(w);
	}
	b.BoneNames = {"root"};
	b.TriangleIndices = {0, 1, 2, 0, 2, 3};
	shape.buildMesh(name, b);
	CLodCharacterShape::CAnimBuild anim;
	anim.Name = "idle";
	anim.NumKeys = 1;
	anim.AnimLength = 1;
	anim.Keys = b.Vertices;
	shape.addAnim(anim);
}

// A decoded copy of one drawn vertex. drawnVertices fills it field by field from byte offsets, so
// its own memory layout need not match the vertex buffer's.
struct CVertex
{
	CVector Pos;
	float U, V;
	uint8 Color[4];
};

class LodCharacterManager : public ::testing::Test
{
protected:
	void SetUp() override
	{
		drv = new CDriverNull;
		ASSERT_TRUE(drv->init(0, nullptr));
		ASSERT_TRUE(drv->setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
		manager = std::make_unique<CLodCharacterManager>();
		const uint32 bank = manager->createShapeBank();
		CLodCharacterShapeBank* b = manager->getShapeBank(bank);
		fillQuad(*b->getShapeFullAccess(b->addShape()), "orc");
		b->compile();
		manager->compile();
		// A name that is not found gives -1, which this cast would turn into a huge id; the first
		// test checks that the id is really 0.
		orc = uint32(manager->getShapeIdByName("orc"));
	}
	void TearDown() override
	{
		// The manager goes first because its vertex stream was set up for this driver. Instances
		// are locals of the test bodies, so they have already given back their slots by now.
		manager.reset();
		EXPECT_TRUE(drv->release());
	}

	// A bound instance of the quad.
	std::unique_ptr<CLodCharacterInstance> makeInstance()
	{
		auto inst = std::make_unique<CLodCharacterInstance>();
		// The id must be set before initInstance, which looks the shape up to bind the instance;
		// with an unknown id it leaves the instance without a slot.
		inst->ShapeId = orc;
		manager->initInstance(*inst);
		return inst;
	}

	// The first vertices of the buffer of the last draw.
	std::vector<CVertex> drawnVertices(size_t count) const
	{
		std::vector<CVertex> r;
		// Needs at least one recorded draw, since back() on an empty list is undefined. Callers
		// assert the number of draws before they come here.
		const auto& d = drv->getDraws().back();
		// EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
		// returns a value.
		EXPECT_EQ(d.VertexSize, VX3D_CLOD_VERTEX_SIZE);
		for (size_t o = 0; o + VX3D_CLOD_VERTEX_SIZE <= d.Vertices.size() && r.size() < count;
		     o += VX3D_CLOD_VERTEX_SIZE)
		{
			CVertex v;
			// Byte layout of a vertex: position at 0 to 11, U at 12, V at 16, colour at 20 to 23.
			// Copying with memcpy avoids reading floats through a byte pointer.
			std::memcpy(&v.Pos.x, &d.Vertices[o], 12);
			std::memcpy(&v.U, &d.Vertices[o + 12], 4);
			std::memcpy(&v.V, &d.Vertices[o + 16], 4);
			std::memcpy(v.Color, &d.Vertices[o + 20], 4);
			r.push_back(v);
		}
		return r;
	}

	// Declared before the manager, so that it is destroyed after it even if SetUp stops early and
	// the members clean up on their own.
	CSmartPtr<CDriverNull> drv;
	std::unique_ptr<CLodCharacterManager> manager;
	uint32 orc = 0;
};

} // namespace

TEST_F(LodCharacterManager, BanksSlotsAndNames)
{
	// A shape id holds the bank in its upper 16 bits and the place within the bank in the lower
	// 16: 0 is bank 0, shape 0, and 0x10001 is bank 1, shape 1.
	EXPECT_EQ(orc, 0u);
	const uint32 second = manager->createShapeBank();
	EXPECT_EQ(second, 1u);
	CLodCharacterShapeBank* b = manager->getShapeBank(second);
	fillQuad(*b->getShapeFullAccess(b->addShape()), "elf");
	fillQuad(*b->getShapeFullAccess(b->addShape()), "orc");

	// The logs have to exist before a displayer can be added to the warning log. The displayer is
	// a local, so it is taken off again right after the call it records.
	initDebugLogs();
	VXTEST::CRecordingDisplayer rd;
	WarningLog->addDisplayer(&rd);
	// True reports that a name was found twice. The first holder keeps the name, so "orc" still
	// leads to bank 0, while the second "orc" can be reached by its id alone.
	EXPECT_TRUE(manager->compile());
	WarningLog->removeDisplayer(&rd);
	ASSERT_EQ(rd.Lines.size(), 1u);
	EXPECT_NE(rd.Lines[0].Text.find("Found a Character Lod with same name in the manager: orc"), std::string::npos);
	EXPECT_EQ(manager->getShapeIdByName("orc"), 0);
	EXPECT_EQ(manager->getShapeIdByName("elf"), 0x10000);
	EXPECT_EQ(manager->getShape(0x10001)->getName(), "orc");
	// Bank 1 holds places 0 and 1, so place 2 is past its end; 0x20000 names a bank that was not
	// created. Both give null.
	EXPECT_EQ(manager->getShape(0x10002), nullptr);
	EXPECT_EQ(manager->getShape(0x20000), nullptr);
	EXPECT_EQ(manager->getShapeIdByName("troll"), -1);

	// Deleting a free or out-of-range slot changes nothing; a freed slot is taken again.
	manager->deleteShapeBank(0);
	manager->deleteShapeBank(0);
	manager->deleteShapeBank(7);
	EXPECT_EQ(manager->getShapeBank(0), nullptr);
	EXPECT_NE(manager->getShapeBank(1), nullptr);
	// With bank 0 gone the remaining names are unique, so this returns false, and the rebuilt
	// table now gives "orc" the id of the copy in bank 1.
	EXPECT_FALSE(manager->compile());
	EXPECT_EQ(manager->getShapeIdByName("orc"), 0x10001);
	EXPECT_EQ(manager->createShapeBank(), 0u);
}

TEST_F(LodCharacterManager, BatchCapacityAndIndices)
{
	auto a = makeInstance(), b = makeInstance(), c = makeInstance();
	const CMatrix identity;
	// A quad takes 4 vertices: a limit of 8 holds exactly two, and a limit of 7 holds one and
	// leaves 3 vertices unused.
	for (uint32 maxVertex : {8u, 7u})
	{
		SCOPED_TRACE(maxVertex);
		manager->setMaxVertex(maxVertex);
		drv->clearLogs();
		manager->beginRender(drv, CVector(0, 0, 0));
		EXPECT_TRUE(manager->addRenderCharacterKey(*a, identity, CRGBA::Black, CRGBA::White, CVector(0, 0, -1)));
		// Exactly the room left is taken; one vertex more is refused.
		EXPECT_EQ(manager->addRenderCharacterKey(*b, identity, CRGBA::Black, CRGBA::White, CVector(0, 0, -1)),
		          maxVertex == 8);
		EXPECT_FALSE(manager->addRenderCharacterKey(*c, identity, CRGBA::Black, CRGBA::White, CVector(0, 0, -1)));
		// The stream cycles through 8 vertex buffers. endRender moves on to the next one after a
		// draw, and index 7 is followed by 0.
		const uint32 ring = manager->getVertexStream().getCurrentVB();
		manager->endRender();
		EXPECT_FALSE(manager->isRendering());
		EXPECT_EQ(manager->getVertexStream().getCurrentVB(), (ring + 1) % 8);
		ASSERT_EQ(drv->getDraws().size(), 1u);
		EXPECT_EQ(drv->getRangeErrors(), 0u);
		const auto& d = drv->getDraws()[0];
		// The count is in triangles, two per quad. Both instances share one draw, which works
		// because their textures are slots of the same big texture.
		EXPECT_EQ(d.Count, maxVertex == 8 ? 4u : 2u);
		if (maxVertex == 8)
		{
			// The second quad's indices are moved up by the 4 vertices already in the batch, so
			// its 0, 1, 2 become 4, 5, 6.
			EXPECT_EQ(d.Indices, (std::vector<uint32>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
		}
		EXPECT_EQ(d.Material.Textures[0], manager->getBigTexture());
	}

	// An empty batch draws nothing and leaves the ring where it was; so does an unknown shape.
	drv->clearLogs();
	CLodCharacterInstance unknown;
	unknown.ShapeId = 0x50000;
	const uint32 ring = manager->getVertexStream().getCurrentVB();
	manager->beginRender(drv, CVector(0, 0, 0));
	// Returns true although nothing is added: a refusal tells the caller that the batch is full,
	// which an unknown shape does not mean.
	EXPECT_TRUE(manager->addRenderCharacterKey(unknown, identity, CRGBA::Black, CRGBA::White, CVector(0, 0, -1)));
	manager->endRender();
	EXPECT_TRUE(drv->getDraws().empty());
	EXPECT_EQ(manager->getVertexStream().getCurrentVB(), ring);
}

TEST_F(LodCharacterManager, VertexPositionsColoursAndAlphas)
{
	auto inst = makeInstance();
	CMatrix world;
	world.identity();
	// Drawn positions are relative to the point given to beginRender, which becomes the model
	// matrix position. Vertex 2 is (1, 1, 0) in the shape and (11, 21, 30) in the world; less (10,
	// 0, 0) it is stored as (1, 21, 30).
	world.setPos(CVector(10, 20, 30));
	const struct
	{
		uint32 colorFormat;
		CVector lightDir;
		CRGBA ambient, diffuse;
		bool goodAlphas;
		uint8 expect[3];
	} cases[] = {
	    // Facing the light: ambient + diffuse, saturated.
	    {0, CVector(0, 0, -1), CRGBA(200, 10, 0), CRGBA(100, 100, 40), true, {255, 109, 39}},
	    // Facing away: the ambient alone.
	    {0, CVector(0, 0, 1), CRGBA(200, 10, 0), CRGBA(100, 100, 40), false, {200, 10, 0}},
	    // BGRA: red in the third byte.
	    {1, CVector(0, 0, 1), CRGBA(200, 0, 0), CRGBA(0, 0, 0), true, {0, 0, 200}},
	};
	// In the first case red is 200 + 100, held at 255. Green and blue come out as 109 and 39, one
	// under the plain sums 110 and 40, because scaling the diffuse part loses a unit.
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.colorFormat);
		drv->Caps.VertexColorFormat = c.colorFormat;
		// A new driver state: the stream is made again for it.
		manager->reset();
		// The instance keeps its ShapeId of 0 across the reset, so the quad must be rebuilt as
		// bank 0, shape 0 for it to be drawn.
		const uint32 bank = manager->createShapeBank();
		fillQuad(*manager->getShapeBank(bank)->getShapeFullAccess(manager->getShapeBank(bank)->addShape()), "orc");
		manager->compile();
		// The alphas are used when there is one per vertex. The list of three does not fit the
		// four vertices, so it is ignored and each vertex gets 255.
		inst->VertexAlpha = c.goodAlphas ? std::vector<uint8>{1, 2, 3, 4} : std::vector<uint8>{1, 2, 3};
		drv->clearLogs();
		manager->beginRender(drv, CVector(10, 0, 0));
		ASSERT_TRUE(manager->addRenderCharacterKey(*inst, world, c.ambient, c.diffuse, c.lightDir));
		manager->endRender();
		ASSERT_EQ(drv->getDraws().size(), 1u);
		EXPECT_EQ(drv->getModelMatrix().getPos(), CVector(10, 0, 0));
		const std::vector<CVertex> v = drawnVertices(4);
		ASSERT_EQ(v.size(), 4u);
		for (uint32 i = 0; i < 4; ++i)
		{
			EXPECT_EQ(v[i].Color[0], c.expect[0]);
			EXPECT_EQ(v[i].Color[1], c.expect[1]);
			EXPECT_EQ(v[i].Color[2], c.expect[2]);
			EXPECT_EQ(v[i].Color[3], c.goodAlphas ? i + 1 : 255);
			EXPECT_FLOAT_EQ(v[i].U, inst->getUVs()[i].U);
		}
		EXPECT_NEAR(v[2].Pos.x, 1.f, 1e-3f);
		EXPECT_NEAR(v[2].Pos.y, 21.f, 1e-3f);
		EXPECT_NEAR(v[0].Pos.z, 30.f, 1e-3f);
	}
}

TEST_F(LodCharacterManager, FastIntersect)
{
	auto inst = makeInstance();
	CMatrix toRay;
	toRay.identity();
	// The matrix takes the shape into a space where the ray is the Z axis. Moved by 0.5, the quad
	// spans X from -0.5 to 1.5 and covers the axis; moved by 4 it spans 3 to 5, so it misses by 3.
	toRay.setPos(CVector(0.5f, 0, 5));
	// Starting at -1 makes a result of 0 show that the call wrote it.
	float dist2D = -1, distZ = -1;
	EXPECT_TRUE(manager->fastIntersect(*inst, toRay, dist2D, distZ, true));
	EXPECT_EQ(dist2D, 0.f);
	EXPECT_NEAR(distZ, 5.f, 1e-3f);
	toRay.setPos(CVector(4, 0, 5));
	manager->fastIntersect(*inst, toRay, dist2D, distZ, true);
	EXPECT_NEAR(dist2D, 3.f, 1e-3f);
	CLodCharacterInstance none;
	EXPECT_FALSE(manager->fastIntersect(none, toRay, dist2D, distZ, true));
}

TEST_F(LodCharacterManager, InstanceSlotsAndUVs)
{
	auto first = makeInstance();
	EXPECT_EQ(first->getTextureId(), 255);
	EXPECT_EQ(first->getOwner(), manager.get());
	// The texture is 16 slots by 16. Slot 255 is column 15, row 15, so U 0 becomes 15/16 and V 1
	// becomes 16/16.
	EXPECT_FLOAT_EQ(first->getUVs()[0].U, 15.f / 16);
	EXPECT_FLOAT_EQ(first->getUVs()[2].V, 1.f);
	auto* pool = reinterpret_cast<CRGBA*>(manager->getBigTexture()->getPixels(0).getPtr());
	// The pool is 512 pixels wide: 15 rows of slots down is 15 * 32 * 512 pixels, and 15 slots
	// across is another 15 * 32.
	EXPECT_EQ(manager->getTextureInstance(*first), pool + 15 * 32 * 512 + 15 * 32);

	// Released, the slot goes to the next instance; an unknown shape leaves it unbound.
	first.reset();
	auto again = makeInstance();
	EXPECT_EQ(again->getTextureId(), 255);
	CLodCharacterInstance unknown;
	unknown.ShapeId = 0x30000;
	manager->initInstance(unknown);
	EXPECT_EQ(unknown.getTextureId(), -1);
	EXPECT_EQ(unknown.getOwner(), nullptr);

	std::vector<std::unique_ptr<CLodCharacterInstance>> all;
	// Slots are handed out from the highest id down. With the one already held, these 255 use up
	// all 256, and the last gets id 0.
	for (uint32 i = 0; i < 255; ++i)
		all.push_back(makeInstance());
	EXPECT_EQ(all.back()->getTextureId(), 0);
	auto extra = makeInstance();
	// Id 256 marks a bound instance that found no slot free. Its UVs collapse to (0, 0), it has no
	// pixels to compose, and releasing it must not add 256 to the free list.
	EXPECT_EQ(extra->getTextureId(), 256);
	EXPECT_EQ(extra->getUVs()[2], CTexCoord(0, 0));
	EXPECT_EQ(manager->getTextureInstance(*extra), nullptr);
	EXPECT_FALSE(manager->startTextureCompute(*extra));
	manager->releaseInstance(*extra);
	EXPECT_EQ(manager->getNumFreeTextureIds(), 0u);
	all.pop_back();
	EXPECT_EQ(manager->getNumFreeTextureIds(), 1u);
	// Binding again releases the old slot first.
	manager->initInstance(*again);
	// Slot 0 was free as well. Getting 255 back shows the release came before the new slot was
	// taken.
	EXPECT_EQ(again->getTextureId(), 255);
	EXPECT_EQ(manager->getNumFreeTextureIds(), 1u);
}

TEST_F(LodCharacterManager, TextureComputeKeepsTheBestQuality)
{
	auto inst = makeInstance();
	CRGBA* slot = manager->getTextureInstance(*inst);
	ASSERT_TRUE(manager->startTextureCompute(*inst));
	// The last texel of the slot, as its rows are 512 pixels apart. While a texture is being
	// composed, alpha holds the quality of the texel, lower being better, so 255 lets any better
	// value in.
	EXPECT_EQ(slot[31 * 512 + 31], CRGBA(255, 255, 255, 255));

	manager->getTmpBitmap(0).build(CRGBA(10, 20, 30, 40));
	manager->getTmpBitmap(1).build(
	    VX3DTEST::makeBitmap(3, 2, [](uint32 x, uint32 y) { return CRGBA(uint8(x * 100), uint8(y * 100), 7, 255); }));
	CLodCharacterTexture tex;
	tex.Texture.resize(VX3D_CLOD_TEXT_SIZE);
	// The fields are the temporary bitmap, the two lookup coordinates and the quality. 254 beats
	// the initial 255 and is stored as alpha in place of the bitmap's 40; the next entry's 255
	// does not beat it, so that texel stays white.
	tex.Texture[0] = {0, 0, 0, 254};
	tex.Texture[1] = {0, 9, 9, 255};
	// Entry 32 starts the second row of the 32-wide description, which is 512 pixels on in the big
	// texture.
	tex.Texture[32] = {1, 255, 255, 100};
	manager->addTextureCompute(*inst, tex);
	EXPECT_EQ(slot[0], CRGBA(10, 20, 30, 254));
	EXPECT_EQ(slot[1], CRGBA(255, 255, 255, 255));
	EXPECT_EQ(slot[512].A, 100);
	EXPECT_EQ(slot[512].B, 7);
	// A worse quality later does not overwrite; a better one does.
	manager->getTmpBitmap(0).build(CRGBA(1, 1, 1, 1));
	tex.Texture[32].Q = 200;
	// An equal quality does not overwrite either: 254 against the stored 254 keeps the old colour,
	// while 3 later replaces it.
	tex.Texture[0].Q = 254;
	manager->addTextureCompute(*inst, tex);
	EXPECT_EQ(slot[0], CRGBA(10, 20, 30, 254));
	EXPECT_EQ(slot[512].A, 100);
	tex.Texture[0].Q = 3;
	manager->addTextureCompute(*inst, tex);
	EXPECT_EQ(slot[0], CRGBA(1, 1, 1, 3));

	// A description of another size is ignored.
	VXTEST::CAssertCounter asserts;
	CLodCharacterTexture small;
	small.Texture.resize(10);
	manager->addTextureCompute(*inst, small);
	EXPECT_EQ(asserts.count(), 1u);

	// A marker in the texture's first pixel, which belongs to slot 0. Finishing slot 255 must
	// leave it alone.
	manager->getBigTexture()->getPixels(0).getPtr()[0] = 0;
	// Once uploaded, the slot alone is marked for the next upload.
	ASSERT_TRUE(drv->setupTexture(*manager->getBigTexture()));
	ASSERT_FALSE(manager->getBigTexture()->isAllInvalidated());
	// Counted beforehand, since rectangles may already be listed; finishing the slot has to add
	// exactly one, at 15 * 32 = 480 on both axes.
	const size_t touched = manager->getBigTexture()->getListInvalidRect().size();
	manager->endTextureCompute(*inst, 2);
	// The quality is no longer needed, so alpha goes back to opaque while the colour stays.
	EXPECT_EQ(slot[0], CRGBA(1, 1, 1, 255));
	EXPECT_EQ(slot[512].A, 255);
	ASSERT_EQ(manager->getBigTexture()->getListInvalidRect().size(), touched + 1);
	const CIntRect& r = manager->getBigTexture()->getListInvalidRect().back();
	EXPECT_EQ(r.X, 480);
	EXPECT_EQ(r.Y, 480);
	EXPECT_EQ(r.Width, 32);
	// Only slot 0 sets the pixel the instances without a slot show.
	EXPECT_EQ(manager->getBigTexture()->getPixels(0).getPtr()[0], 0);
	EXPECT_EQ(manager->getTmpBitmap(1).getPixel(200, 200), CRGBA(0, 0, 0, 255));
}

TEST(LodCharacterTmpBitmap, LookupStaysInside)
{
	CLodCharacterTmpBitmap one;
	one.build(VX3DTEST::makeBitmap(1, 1, [](uint32, uint32) { return CRGBA(5, 6, 7, 8); }));
	// Coordinates run from 0 to 255 whatever the size of the bitmap, so on a single pixel they
	// must all lead to that pixel.
	for (uint32 u : {0u, 128u, 255u})
		EXPECT_EQ(one.getPixel(uint8(u), uint8(255 - u)), CRGBA(5, 6, 7, 8));

	CLodCharacterTmpBitmap full;
	full.build(VX3DTEST::makeBitmap(256, 256, [](uint32 x, uint32 y) { return CRGBA(uint8(x), uint8(y), 0, 255); }));
	EXPECT_EQ(full.getPixel(17, 200), CRGBA(17, 200, 0, 255));

	// A side that is not a power of two is resampled up to one.
	CLodCharacterTmpBitmap odd;
	odd.build(VX3DTEST::makeBitmap(3, 5, [](uint32, uint32) { return CRGBA(9, 9, 9, 255); }));
	for (uint32 u : {0u, 255u})
		EXPECT_EQ(odd.getPixel(uint8(u), 255), CRGBA(9, 9, 9, 255));

	odd.reset();
	EXPECT_EQ(odd.getPixel(255, 255), CRGBA(0, 0, 0, 255));
}

TEST_F(LodCharacterManager, DiffuseFactorRoundsWithPackedIntegersAndFloorsWithout)
{
	auto inst = makeInstance();
	// Restored however the test ends.
	struct CRestore
	{
		// The flag is shared by the whole process. The destructor puts it back even when a failed
		// ASSERT returns from the middle of the loop.
		bool Mmx = MMXAvailable.load();
		~CRestore() { MMXAvailable.store(Mmx); }
	} restore;
	// The light makes a factor of about 127.75 on every vertex.
	for (bool packed : {true, false})
	{
		SCOPED_TRACE(packed);
		MMXAvailable.store(packed);
		drv->clearLogs();
		manager->beginRender(drv, CVector(0, 0, 0));
		// The normal is +Z, so the factor is 0.5010 * 255, about 127.75. Packed code rounds it to
		// 128 and the plain path cuts it to 127; with black ambient and red 255 the results are
		// 127 and 126.
		ASSERT_TRUE(manager->addRenderCharacterKey(*inst, CMatrix(), CRGBA(0, 0, 0), CRGBA(255, 0, 0),
		                                           CVector(0, -0.8654f, -0.5010f)));
		manager->endRender();
		ASSERT_EQ(drv->getDraws().size(), 1u);
		EXPECT_EQ(drawnVertices(1)[0].Color[0], packed ? 127 : 126);
	}
}
